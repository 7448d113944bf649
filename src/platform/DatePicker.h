#pragma once

class QDateEdit;

namespace DatePicker {
// "dd-MMM-yyyy" with a calendar pop-up and English (US) month names.
void setUp(QDateEdit *picker);
} // namespace DatePicker
