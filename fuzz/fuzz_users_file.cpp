// velt-web's users file, as an administrator might leave it.

#include "web/user_store.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    QString error;
    const auto users = velt::UserStore::Parse(QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size)),
                                              QStringLiteral("users"), &error);
    (void)users;
    (void)velt::UserStore::NameProblem(QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size)));
    return 0;
}
