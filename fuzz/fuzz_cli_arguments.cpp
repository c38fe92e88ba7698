// velt-cli's command line: the arguments, split at NUL bytes, read into a
// request or refused with the usage error. Nothing is run.

#include "tools/cli/request.h"

#include <QCoreApplication>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    // Norms and instruments are read from a folder of the harness's own.
    qputenv("XDG_CONFIG_HOME", "/nonexistent/velt-fuzz");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    QStringList arguments{QStringLiteral("velt-cli")};
    for (const QByteArray &part : QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size)).split('\0'))
        arguments << QString::fromUtf8(part);
    QString usage;
    const std::optional<velt::cli::Request> request = velt::cli::ReadRequest(arguments, &usage);
    if (!request && usage.isEmpty())
        std::abort();  // a refusal always says why
    return 0;
}
