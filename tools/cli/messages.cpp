/*
 * Sends velt-cli's messages to standard error and a command's answer to standard output. print and
 * printAnswer both go through printTo, which writes the whole text to stdout through OutputFile
 * and commits it. A failure is reported with err and gives kCannotWrite, except that printAnswer
 * takes a reader that closed early as kOk.
 */
#include "tools/cli/messages.h"

#include "tools/cli/cli.h"
#include "tools/cli/output_file.h"

#include <cstdio>

namespace velt::cli {

void err(const QString &text)
{
    const QByteArray bytes = (text + QLatin1Char('\n')).toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stderr);
}

namespace {

enum class GoneReader { Failure, Fine };

int printTo(const QString &text, GoneReader goneReader)
{
    OutputFile output;
    if (!output.openStandardOutput() || !output.Write(text.toUtf8()) || !output.Commit()) {
        if (goneReader == GoneReader::Fine && output.readerGone())
            return kOk;
        err(output.failure());
        return kCannotWrite;
    }
    return kOk;
}

}  // namespace

int print(const QString &text) { return printTo(text, GoneReader::Failure); }

int printAnswer(const QString &text) { return printTo(text, GoneReader::Fine); }

int usageError(const QString &message)
{
    err(QStringLiteral("velt-cli: %1\nСправка: velt-cli --help").arg(message));
    return kUsage;
}

}  // namespace velt::cli
