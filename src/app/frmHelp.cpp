/*
 * Makes the help window: the Markdown user guide from the program's resources in a text browser,
 * respaced and with its tables restyled, and under it a selectable label naming the database file.
 * The label is wrapped again to its own width after every resize. Plain Escape closes the window.
 */
#include "app/frmHelp.h"

#include "platform/WindowPlacement.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextList>
#include <QTextTable>
#include <QVBoxLayout>

namespace {

const QColor paper(245, 249, 255);
const QColor ink(30, 30, 40);

QFont bodyFont()
{
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(13);
    return font;
}

// Breaks TEXT into lines no wider than WIDTH: after a space or a folder
// separator where it can, anywhere else where it must, so that a long path
// is shown whole. Joined again without the line breaks it is TEXT.
QString wrapped(const QString &text, const QFontMetrics &metrics, int width)
{
    QStringList lines;
    QString rest = text;
    // A single character wider than WIDTH is left on its own line, so the loop always ends.
    while (rest.size() > 1 && metrics.horizontalAdvance(rest) > width) {
        // fit counts how many leading characters fit. It starts at 1, so each pass takes at least
        // one character even when that one overflows.
        qsizetype fit = 1;
        while (fit < rest.size() && metrics.horizontalAdvance(rest.left(fit + 1)) <= width)
            ++fit;
        qsizetype cut = fit;
        // Looks back only as far as half of fit for a space or a separator and cuts just after it.
        // Example: with fit 20 and a slash at index 14, the cut is 15; a slash only at index 5 is
        // ignored, and the cut stays at 20.
        for (qsizetype i = fit; i > fit / 2; --i) {
            const QChar c = rest.at(i - 1);
            if (c == QLatin1Char(' ') || c == QLatin1Char('/') || c == QLatin1Char('\\')) {
                cut = i;
                break;
            }
        }
        lines << rest.left(cut);
        rest = rest.mid(cut);
    }
    lines << rest;
    return lines.join(QLatin1Char('\n'));
}

// Qt's Markdown import leaves no room between paragraphs and draws tables
// with double lines and a plain header: room after each paragraph, list and
// code block and above each heading, tables ruled with light lines under a
// bold header row.
void shapePage(QTextDocument *document)
{
    // Only the root frame's direct children are visited, so a table nested inside another frame
    // keeps its imported look.
    for (QTextFrame *frame : document->rootFrame()->childFrames()) {
        if (auto *table = qobject_cast<QTextTable *>(frame)) {
            QTextTableFormat format = table->format();
            format.setBorder(1);
            format.setBorderBrush(QColor(170, 185, 205));
            format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
            format.setCellSpacing(0);
            format.setCellPadding(3);
            format.setBottomMargin(8);
            table->setFormat(format);
            QTextCharFormat bold;
            bold.setFontWeight(QFont::Bold);
            // Row 0 is taken as the header row. The cursor spans each cell from its first to its
            // last position, and mergeCharFormat adds bold while keeping the rest of the cell's
            // formatting.
            for (int column = 0; column < table->columns(); ++column) {
                const QTextTableCell cell = table->cellAt(0, column);
                QTextCursor cursor = cell.firstCursorPosition();
                cursor.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
                cursor.mergeCharFormat(bold);
            }
        }
    }
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        // Blocks inside table cells are skipped, so the paragraph margins below never stretch the
        // rows.
        if (QTextCursor(block).currentTable())
            continue;
        QTextBlockFormat format = block.blockFormat();
        const QTextBlock next = block.next();
        const bool heading = format.headingLevel() > 0;
        const bool code = format.nonBreakableLines();
        // Example: for three list items followed by a paragraph, the first two items get 2 below
        // and the last gets 8.
        const bool endsList = block.textList() && (!next.isValid() || next.textList() != block.textList());
        const bool endsCode = code && (!next.isValid() || !next.blockFormat().nonBreakableLines());
        if (heading) {
            // The first block gets no top margin, so the page does not open with a gap above the
            // document margin.
            format.setTopMargin(block == document->begin() ? 0 : 14);
            format.setBottomMargin(4);
        } else if (block.textList() || code) {
            format.setBottomMargin(endsList || endsCode ? 8 : 2);
        } else {
            format.setBottomMargin(8);
        }
        QTextCursor(block).setBlockFormat(format);
    }
}

} // namespace

QString frmHelp::guideText()
{
    QFile file(QStringLiteral(":/docs/user-guide.md"));
    // If the resource cannot be opened, a short Markdown note stands in for the guide, so the
    // window still shows something.
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("# Dayloom\n\nThe user guide is missing from this build.");
    return QString::fromUtf8(file.readAll());
}

frmHelp::frmHelp(const QString &databasePath, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , txtGuide(new QTextBrowser(this))
    , lblDatabase(new QLabel(this))
    , m_databaseLine(QStringLiteral("Your tasks are kept in ")
                     + QDir::toNativeSeparators(QFileInfo(databasePath).absoluteFilePath()))
{
    setWindowTitle(QStringLiteral("Dayloom Help"));
    // Paper and ink go to both the window and the text base. Auto-fill paints the window's own
    // background with them.
    QPalette colours = palette();
    colours.setColor(QPalette::Window, paper);
    colours.setColor(QPalette::Base, paper);
    colours.setColor(QPalette::WindowText, ink);
    colours.setColor(QPalette::Text, ink);
    setPalette(colours);
    setAutoFillBackground(true);

    // The guide's pages are read here only: a link can lead only out of the
    // program, to the user's web browser.
    txtGuide->setOpenExternalLinks(true);
    txtGuide->setFrameShape(QFrame::NoFrame);
    txtGuide->document()->setDefaultFont(bodyFont());
    txtGuide->document()->setDocumentMargin(14);
    // shapePage must run after setMarkdown, which replaces the whole document and its formats.
    txtGuide->setMarkdown(guideText());
    shapePage(txtGuide->document());

    // Selectable, so the path can be copied.
    lblDatabase->setFont(bodyFont());
    lblDatabase->setTextFormat(Qt::PlainText);
    lblDatabase->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The ignored horizontal policy lets the label be narrower than its unbroken text, so the
    // window can shrink; wrapDatabaseLine then breaks the text to fit.
    lblDatabase->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->setSpacing(8);
    layout->addWidget(txtGuide, 1);
    auto *line = new QVBoxLayout;
    line->setContentsMargins(14, 0, 14, 0);
    line->addWidget(lblDatabase);
    layout->addLayout(line);

    setMinimumSize(440, 300);
    resize(760, 600);
    // Activating the layout gives the label its real width before the first wrap.
    layout->activate();
    wrapDatabaseLine();
    txtGuide->setFocus();
    WindowPlacement::centreOnScreen(this);
}

void frmHelp::wrapDatabaseLine()
{
    const QString text = wrapped(m_databaseLine, lblDatabase->fontMetrics(), lblDatabase->width());
    // The text is set only when the wrapping changed, which spares the label a relayout on resizes
    // that keep the same breaks.
    if (text != lblDatabase->text())
        lblDatabase->setText(text);
}

void frmHelp::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    wrapDatabaseLine();
}

void frmHelp::keyPressEvent(QKeyEvent *event)
{
    // Only Escape without modifiers closes the window; every other key goes to the base class.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}
