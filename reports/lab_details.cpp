#include "reports/lab_details.h"

#include "measure/lab_file.h"
#include "text/user_files.h"

#include <QFile>

namespace velt {

LabLoad ParseLab(const QString &text, const QString &name)
{
    LabDetails lab;
    int lineNumber = 0;
    bool inSection = false;
    try {
        for (QString line : text.split(QLatin1Char('\n'))) {
            ++lineNumber;
            line = WithoutComment(line);
            if (line.isEmpty())
                continue;
            if (line == QLatin1String("[lab]")) {
                inSection = true;
                continue;
            }
            if (line.startsWith(QLatin1Char('[')))
                FailLine(QStringLiteral("неизвестный раздел %1: есть [lab]").arg(line));
            if (!inSection)
                FailLine(QStringLiteral("строка вне раздела: начните с [lab]"));
            QString key, value;
            KeyValue(line, &key, &value);
            if (key == QLatin1String("name"))
                lab.name = value;
            else if (key == QLatin1String("address"))
                lab.address = value;
            else if (key == QLatin1String("accreditation"))
                lab.accreditation = value;
            else if (key == QLatin1String("approver"))
                lab.approver = value;
            else
                FailLine(QStringLiteral("неизвестное имя «%1»: есть name, address, accreditation, approver").arg(key));
        }
    } catch (const LineError &e) {
        return {{}, QStringLiteral("%1:%2: %3").arg(name).arg(lineNumber).arg(QString::fromStdString(e.what()))};
    }
    return {lab, {}};
}

LabLoad LoadLab(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {{}, QStringLiteral("%1: %2").arg(path, file.errorString())};
    return ParseLab(QString::fromUtf8(file.readAll()), path);
}

QString LabText(const LabDetails &lab)
{
    QString text = QStringLiteral("# Лаборатория, подписывающая протоколы (ВЕЛТ Монитор).\n[lab]\n");
    const auto line = [&text](const char *key, const QString &value) { text += KeyValueLine(key, value); };
    line("name", lab.name);
    line("address", lab.address);
    line("accreditation", lab.accreditation);
    line("approver", lab.approver);
    return text;
}

QString UserLabFile()
{
    return UserConfigFile(QStringLiteral("lab.txt"));
}

LabLoad LabInForce()
{
    const QString path = UserLabFile();
    if (path.isEmpty() || !QFile::exists(path))
        return {};
    return LoadLab(path);
}

}  // namespace velt
