#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <cstdint>

namespace velt::test {

// ctest may run one test program several times side by side, each with
// VELT_TEST_SHARD=K/N (K from 1): each test function runs in one of them,
// chosen by a hash of its name, so that a function added later runs too.
// Without the variable every function runs. Called from init():
//   if (!velt::test::InThisShard(QTest::currentTestFunction())) QSKIP("run by another shard");
inline bool InThisShard(const char *function)
{
    const QByteArray shard = qgetenv("VELT_TEST_SHARD");
    const qsizetype slash = shard.indexOf('/');
    if (slash <= 0)
        return true;
    const int which = shard.left(slash).toInt();
    const int of = shard.mid(slash + 1).toInt();
    if (of <= 1 || which < 1 || which > of)
        return true;
    std::uint32_t hash = 2166136261u;
    for (const char *c = function; *c; ++c)
        hash = (hash ^ static_cast<unsigned char>(*c)) * 16777619u;
    return static_cast<int>(hash % static_cast<std::uint32_t>(of)) + 1 == which;
}

}  // namespace velt::test
