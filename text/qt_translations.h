#pragma once

class QCoreApplication;

namespace velt {

// Qt's own texts in Russian: the buttons and labels of the file, print and
// message dialogues ("Отмена", "Сохранить", "Да", "Нет"), and the command
// line's help and errors ("Неизвестный параметр"), from Qt's translations
// as the system installs them (Debian's qt6-translations-l10n). False, and
// those texts stay in English, when they are not installed.
bool InstallQtTranslations(QCoreApplication &app);

}  // namespace velt
