#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

// A ring drawn around whichever of some controls has the keyboard focus,
// for controls whose own look shows it too faintly on a dark window.
class FocusMarker : public QWidget
{
    Q_OBJECT
public:
    // Draws in PARENT, around the controls of CONTROLS (children of PARENT).
    FocusMarker(const QList<QWidget *> &controls, QWidget *parent);

    // The control it marks; none when none of them has the focus.
    QWidget *marked() const { return m_marked; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void follow(QWidget *focused);

    QList<QWidget *> m_controls;
    QPointer<QWidget> m_marked;
};
