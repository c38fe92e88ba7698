#include "link/no_meter_advice.h"

#include "link/status_texts.h"

#include <QStringList>

namespace velt {

namespace {

QString portLine(const PortTried &port)
{
    const QString failure = OpenFailureText(port.open, port.name);
    return failure.isEmpty() ? QStringLiteral("Порт %1 открыт, но прибор не отвечает").arg(port.name) : failure;
}

}  // namespace

QString NoMeterFindings(const SearchPass &pass)
{
    QStringList lines;
    if (pass.isEmpty()) {
        lines << QStringLiteral("В системе нет последовательных портов: подключите кабель прибора к компьютеру.");
    } else {
        for (const PortTried &port : pass)
            lines << portLine(port) + QLatin1Char('.');
    }
#ifdef Q_OS_WIN
    lines << QStringLiteral("Проверьте: прибор включён и батарея заряжена; кабель вставлен в прибор и в компьютер; "
                            "порт не занят другой программой; выбран порт, к которому подключён прибор.");
#else
    lines << QStringLiteral("Проверьте: прибор включён и батарея заряжена; кабель вставлен в прибор и в компьютер; "
                            "пользователь состоит в группе dialout; выбран порт, к которому подключён прибор.");
#endif
    return lines.join(QLatin1Char('\n'));
}

QString NoMeterAdvice(const SearchPass &pass)
{
    return NoMeterFindings(pass) +
           QStringLiteral("\nПоиск продолжается. «Старт» станет доступна, когда прибор будет найден.");
}

QString NoMeterRefusalText(const QString &buttonCaption)
{
    return QStringLiteral("«%1» не выполнено: прибор не найден.").arg(buttonCaption);
}

}  // namespace velt
