#pragma once

#include <QCoreApplication>
#include <QString>

namespace velt::cli {

// A text of velt-cli's own, in Russian, through Qt's translation so that
// another language can follow (lupdate -tr-function-alias translate+=Tr).
inline QString Tr(const char *text) { return QCoreApplication::translate("velt-cli", text); }

// A line on standard error.
void err(const QString &text);
// A command's whole answer on standard output, checked: kOk, or
// kCannotWrite after saying why.
int print(const QString &text);
// Help or the version: a reader that takes only part of it and closes
// (velt-cli --help | head -1) had what it wanted, so that is kOk, silently.
// Any other failure is told as print tells it.
int printAnswer(const QString &text);
// The error and where to read more; kUsage.
int usageError(const QString &message);

}  // namespace velt::cli
