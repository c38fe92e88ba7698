/*
 * Builds velt-web's HTML pages as UTF-8 bytes from plain strings. Each public page function
 * assembles its main section and hands it to page, which adds the head, the header with the user
 * and logout form, and the scripts that page kind needs. Text from data passes through esc before
 * it enters markup, and numbers are shown with a decimal comma. Station and survey names go into
 * links percent-encoded by StationPath and SurveyPath, and the station table is filled from JSON
 * objects that describe stations.
 */
#include "web/web_pages.h"

#include "archive/run_recorder.h"
#include "measure/measurement_record.h"
#include "web/fleet_json.h"

#include <QJsonObject>
#include <QUrl>

namespace velt {

namespace {

QString esc(const QString &text) { return text.toHtmlEscaped(); }

QByteArray page(const QString &title, const QString &kind, const QString &user, const QString &main)
{
    // title is escaped, while kind is placed as given; every caller here passes a fixed literal.
    QString html = QStringLiteral(
                       "<!DOCTYPE html>\n<html lang=\"ru\"><head><meta charset=\"utf-8\">"
                       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
                       "<title>%1 — ВЕЛТ Монитор</title><link rel=\"stylesheet\" href=\"/static/velt.css\"></head>"
                       "<body data-page=\"%2\"><header><a class=\"brand\" href=\"/\">ВЕЛТ Монитор</a>")
                       .arg(esc(title), kind);
    // The name and the logout form appear only for a signed-in user; the login page passes an
    // empty one.
    if (!user.isEmpty())
        html += QStringLiteral("<span class=\"user\">%1</span><form method=\"post\" action=\"/logout\">"
                               "<button type=\"submit\">Выйти</button></form>")
                    .arg(esc(user));
    html += QStringLiteral("</header><main>") + main + QStringLiteral("</main>");
    // The chart script only on a station page, where the canvas is; velt.js, like the logout form,
    // only for a signed-in user.
    if (kind == QLatin1String("station"))
        html += QStringLiteral("<script src=\"/static/chart.js\"></script>");
    if (!user.isEmpty())
        html += QStringLiteral("<script src=\"/static/velt.js\"></script>");
    html += QStringLiteral("</body></html>\n");
    return html.toUtf8();
}

QString cell(const QString &text, const char *cls = nullptr)
{
    // Without a class the cell is a bare td; the text is escaped either way.
    return cls ? QStringLiteral("<td class=\"%1\">%2</td>").arg(QLatin1String(cls), esc(text))
               : QStringLiteral("<td>%1</td>").arg(esc(text));
}

// Anything but a JSON string, null or missing included, shows as a dash.
QString text(const QJsonValue &value) { return value.isString() ? value.toString() : QStringLiteral("—"); }

QString stationRow(const QJsonObject &station)
{
    const QString name = station.value(QLatin1String("station")).toString();
    const QJsonValue backlog = station.value(QLatin1String("backlog"));
    // The state also under the name, where a phone shows it in place of its
    // column.
    const QString state = station.value(QLatin1String("state_text")).toString();
    // The row's class is the raw state value; the linked name is escaped after percent-encoding.
    return QStringLiteral("<tr class=\"%1\"><td><a href=\"%2\">%3</a><span class=\"state-inline\">%4</span></td>")
               .arg(station.value(QLatin1String("state")).toString(), esc(StationPath(name)), esc(name), esc(state))
           + cell(state, "state")
           + cell(ShownTime(station.value(QLatin1String("last_time"))))
           + cell(ShownValue(station.value(QLatin1String("thc"))), "number")
           + cell(ShownValue(station.value(QLatin1String("wbgt"))), "number")
           + cell(text(station.value(QLatin1String("verdict"))))
           + cell(text(station.value(QLatin1String("class"))))
           + cell(backlog.isDouble() ? QString::number(backlog.toInteger()) : QStringLiteral("—"), "number")
           + QStringLiteral("</tr>");
}

// A bound for the chart's script; empty without a category.
QString bound(const QJsonValue &value) { return value.isDouble() ? QString::number(value.toDouble()) : QString(); }

// Run ids are numbers, so they go into the link unescaped.
QString runLink(qint64 id) { return QStringLiteral("<a href=\"/run/%1\">%1</a>").arg(id); }

}  // namespace

QString StationPath(const QString &station)
{
    // Percent-encoding also turns a slash in the name into %2F, so the name stays one path
    // segment; a space becomes %20.
    return QStringLiteral("/station/") + QString::fromLatin1(QUrl::toPercentEncoding(station));
}

QString ShownValue(const QJsonValue &value)
{
    if (!value.isDouble())
        return QStringLiteral("—");
    // One decimal place with the point replaced by a comma: 28.17 shows as 28,2.
    return QString::number(value.toDouble(), 'f', 1).replace(QLatin1Char('.'), QLatin1Char(','));
}

QString ShownTime(const QJsonValue &value)
{
    const QString iso = value.toString();
    // Fewer than 19 characters cannot hold a date and time and show as a dash; otherwise
    // YYYY-MM-DDTHH:MM:SS is reordered by fixed positions into DD.MM.YYYY HH:MM:SS, and anything
    // past the 19th character is dropped.
    if (iso.size() < 19)
        return QStringLiteral("—");
    // The server's own time, as it was written: no conversion in between.
    return iso.mid(8, 2) + QLatin1Char('.') + iso.mid(5, 2) + QLatin1Char('.') + iso.left(4) + QLatin1Char(' ')
           + iso.mid(11, 8);
}

QByteArray LoginPage(const QString &problem, const QString &next)
{
    QString main = QStringLiteral("<h1>Вход</h1><form class=\"login\" method=\"post\" action=\"/login\">");
    // The problem paragraph appears only when there is one, marked as an alert so that screen
    // readers announce it.
    if (!problem.isEmpty())
        main += QStringLiteral("<p class=\"problem\" role=\"alert\">%1</p>").arg(esc(problem));
    // next goes back in a hidden field, escaped, so the posted form carries where to go after
    // signing in.
    main += QStringLiteral("<label>Пользователь <input name=\"user\" autocomplete=\"username\" required autofocus></label>"
                           "<label>Пароль <input name=\"password\" type=\"password\" autocomplete=\"current-password\" "
                           "required></label><input type=\"hidden\" name=\"next\" value=\"%1\">"
                           "<button type=\"submit\">Войти</button></form>")
                .arg(esc(next));
    return page(QStringLiteral("Вход"), QStringLiteral("login"), {}, main);
}

QByteArray OverviewPage(const QString &user, const QJsonArray &stations, const QList<SurveySummary> &surveys)
{
    // A fixed header row, then one row per station object in the order given.
    QString main = QStringLiteral(
        "<h1>Станции</h1><div class=\"wide\"><table id=\"stations\"><thead><tr><th>Станция</th><th>Состояние</th>"
        "<th>Последнее измерение</th><th>ТНС, °C</th><th>WBGT, °C</th><th>Оценка</th><th>Класс условий труда</th>"
        "<th>Ждут отправки</th></tr></thead><tbody>");
    for (const QJsonValue &station : stations)
        main += stationRow(station.toObject());
    main += QStringLiteral("</tbody></table></div>");
    // The note follows the table rather than replacing it.
    if (stations.isEmpty())
        main += QStringLiteral("<p id=\"empty\">В архиве нет ни одной станции.</p>");
    main += QStringLiteral("<p class=\"note\" id=\"refreshed\">Обновляется каждые 5 с.</p>");
    // The surveys section appears only when there are surveys; their times are converted from UTC
    // to the server's local time.
    if (!surveys.isEmpty()) {
        main += QStringLiteral("<h2>Обследования</h2><div class=\"wide\"><table id=\"surveys\"><thead><tr><th>Обследование</th>"
                               "<th>Рабочих мест</th><th>Прогонов</th><th>Первый</th><th>Последний</th></tr></thead><tbody>");
        for (const SurveySummary &survey : surveys)
            main += QStringLiteral("<tr><td><a href=\"%1\">%2</a></td>").arg(esc(SurveyPath(survey.name)), esc(survey.name))
                    + cell(QString::number(survey.workplaces), "number") + cell(QString::number(survey.runs), "number")
                    + cell(survey.firstUtc.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm")))
                    + cell(survey.lastUtc.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm"))) + QStringLiteral("</tr>");
        main += QStringLiteral("</tbody></table></div>");
    }
    return page(QStringLiteral("Станции"), QStringLiteral("overview"), user, main);
}

QByteArray StationPage(const QString &user, const QString &station, const QList<RunSummary> &runs,
                       const Norms &norms)
{
    QString main = QStringLiteral("<h1>Станция %1</h1>").arg(esc(station));
    if (!runs.isEmpty()) {
        // The chart is drawn for the first run in the list only; its object supplies the THC
        // bounds, which are empty without a category.
        const QJsonObject first = RunObject(runs.first(), norms);
        main += QStringLiteral("<h2>ТНС и WBGT, прогон %1</h2><div class=\"chart\"><canvas id=\"chart\" data-run=\"%2\" "
                               "data-low=\"%3\" data-high=\"%4\" role=\"img\" aria-label=\"График ТНС и WBGT\">"
                               "</canvas></div><p class=\"note\" id=\"chart-note\"></p>")
                    .arg(runLink(runs.first().id))
                    .arg(runs.first().id)
                    .arg(bound(first.value(QLatin1String("thc_low"))), bound(first.value(QLatin1String("thc_high"))));
    }
    main += QStringLiteral("<h2>Прогоны</h2><div class=\"wide\"><table id=\"runs\"><thead><tr><th>№</th><th>Вид</th><th>Начат</th>"
                           "<th>Завершён</th><th>Записей</th><th>Завершение</th><th>Прибор</th></tr></thead><tbody>");
    for (const RunSummary &run : runs) {
        // An unfinished run has no end time and shows a dash; start and end times are shown as
        // stored.
        main += QStringLiteral("<tr><td>%1</td>").arg(runLink(run.id)) + cell(RunKindText(run.kind))
                + cell(run.startedLocal) + cell(run.endedLocal.isEmpty() ? QStringLiteral("—") : run.endedLocal)
                + cell(QString::number(run.rows), "number") + cell(RunEndingText(run.ending)) + cell(run.meterModel)
                + QStringLiteral("</tr>");
    }
    main += QStringLiteral("</tbody></table></div>");
    // The title is passed unescaped here, since page escapes it.
    return page(QStringLiteral("Станция %1").arg(station), QStringLiteral("station"), user, main);
}

QByteArray RunPage(const QString &user, const RunSummary &run, const QList<ArchivedRow> &rows, bool more,
                   const Norms &norms)
{
    // The JSON object is built only for its category.
    const QJsonObject object = RunObject(run, norms);
    QString main = QStringLiteral("<h1>Прогон %1</h1><dl class=\"run\">").arg(run.id);
    // Empty values become a dash; the labels are literals and go in unescaped.
    const auto item = [&main](const QString &name, const QString &value) {
        main += QStringLiteral("<dt>%1</dt><dd>%2</dd>").arg(name, esc(value.isEmpty() ? QStringLiteral("—") : value));
    };
    // The station line is written by hand because its value is a link, which item would escape.
    main += QStringLiteral("<dt>Станция</dt><dd><a href=\"%1\">%2</a></dd>").arg(esc(StationPath(run.station)), esc(run.station));
    item(QStringLiteral("Вид"), RunKindText(run.kind));
    item(QStringLiteral("Начат"), run.startedLocal);
    item(QStringLiteral("Завершён"), run.endedLocal);
    item(QStringLiteral("Завершение"), RunEndingText(run.ending));
    item(QStringLiteral("Прибор"), run.meterModel);
    item(QStringLiteral("Порт"), run.port);
    item(QStringLiteral("Записей"), QString::number(run.rows));
    item(QStringLiteral("Категория работ"), text(object.value(QLatin1String("category"))));
    main += QStringLiteral("</dl><p class=\"downloads\">Протокол: <a href=\"/run/%1/protocol.xlsx\">книга Excel</a> · "
                           "<a href=\"/run/%1/protocol.pdf\">PDF</a></p><div class=\"wide\"><table id=\"rows\"><thead><tr>")
                .arg(run.id);
    for (const QString &header : kRecordHeaders)
        main += QStringLiteral("<th>%1</th>").arg(esc(header));
    main += QStringLiteral("</tr></thead><tbody>");
    RecordMaker maker;
    for (const ArchivedRow &row : rows) {
        main += QStringLiteral("<tr>");
        // cells is a local copy, so the in-place comma replacement below changes nothing stored in
        // the row.
        QStringList cells = row.cells(maker);
        // The values with a decimal comma, as everywhere on the pages.
        for (qsizetype i = 0; i < cells.size(); ++i)
            main += i == 0 ? cell(cells[i]) : cell(cells[i].replace(QLatin1Char('.'), QLatin1Char(',')), "number");
        main += QStringLiteral("</tr>");
    }
    main += QStringLiteral("</tbody></table></div>");
    // The next-page link carries the last shown row's seq as after, so the following page starts
    // past it; it appears only when more rows exist and this page shows some.
    if (more && !rows.isEmpty())
        main += QStringLiteral("<p><a href=\"/run/%1?after=%2\">Следующие записи</a></p>").arg(run.id).arg(rows.last().seq);
    return page(QStringLiteral("Прогон %1").arg(run.id), QStringLiteral("run"), user, main);
}

QString SurveyPath(const QString &survey)
{
    return QStringLiteral("/survey/") + QString::fromLatin1(QUrl::toPercentEncoding(survey));
}

QByteArray SurveyPage(const QString &user, const SurveyReport &report, const SurveyDocument &document)
{
    // Copied from the request so that the same name heads the page, the download links and the
    // title.
    const QString name = report.request.survey;
    QString main = QStringLiteral("<h1>Обследование %1</h1><dl class=\"run\">").arg(esc(name));
    const auto item = [&main](const QString &label, const QString &value) {
        main += QStringLiteral("<dt>%1</dt><dd>%2</dd>").arg(esc(label), esc(value.isEmpty() ? QStringLiteral("—") : value));
    };
    item(QStringLiteral("Организация"), report.organisation);
    item(QStringLiteral("Период года"), report.period);
    // An invalid survey date is passed empty, which item shows as a dash.
    item(QStringLiteral("Дата обследования"), report.surveyDate.isValid() ? report.surveyDate.toString(QStringLiteral("dd.MM.yyyy"))
                                                                           : QString());
    // Each verification problem gets its own Поверка line.
    for (const QString &problem : report.verificationProblems)
        item(QStringLiteral("Поверка"), problem);
    const QString path = esc(SurveyPath(name));
    main += QStringLiteral("</dl><p class=\"downloads\">Протокол обследования: <a href=\"%1/protocol.xlsx\">книга Excel</a> · "
                           "<a href=\"%1/protocol.pdf\">PDF</a></p>")
                .arg(path);
    // The workplaces at a glance: each one's class and why, as the protocol says it.
    main += QStringLiteral("<div class=\"wide\"><table id=\"workplaces\"><thead><tr><th>Рабочее место</th><th>%1</th><th>%2</th><th>%3</th>"
                           "<th>%4</th></tr></thead><tbody>")
                .arg(esc(kWorkplaceClassLine), esc(kDecidingPointLine), esc(kPointsLine), esc(kMissingHeightsLine));
    const QString workplaceHeading = QStringLiteral("Рабочее место: ");
    // Sections are kept only when their title starts with the workplace heading; both the summary
    // table and the detail tables below use this list in document order.
    QList<const DocumentSection *> workplaces;
    for (const DocumentSection &section : document.sections)
        if (section.title.startsWith(workplaceHeading))
            workplaces << &section;
    for (const DocumentSection *section : workplaces) {
        QMap<QString, QString> said;
        // The labelled lines after the section, keyed by label; a repeated label keeps its last
        // value, and a missing one gives an empty cell.
        for (const auto &[label, value] : section->after)
            said.insert(label, value);
        // The title without its heading is the workplace's name.
        main += QStringLiteral("<tr>") + cell(section->title.mid(workplaceHeading.size()))
                + cell(said.value(kWorkplaceClassLine), "class") + cell(said.value(kDecidingPointLine))
                + cell(said.value(kPointsLine)) + cell(said.value(kMissingHeightsLine)) + QStringLiteral("</tr>");
    }
    main += QStringLiteral("</tbody></table></div>");
    // Each workplace's points and heights.
    for (const DocumentSection *section : workplaces) {
        main += QStringLiteral("<h2>%1</h2>").arg(esc(section->title));
        // A workplace with no table keeps just its heading.
        if (!section->table)
            continue;
        main += QStringLiteral("<div class=\"wide\"><table class=\"points\"><thead><tr>");
        for (const QString &header : section->table->headers)
            main += QStringLiteral("<th>%1</th>").arg(esc(header));
        main += QStringLiteral("</tr></thead><tbody>");
        for (const QList<DocumentCell> &row : section->table->rows) {
            main += QStringLiteral("<tr>");
            // A cell flagged as a number gets the number class; its text is escaped like every
            // other cell.
            for (const DocumentCell &value : row)
                main += cell(value.text, value.number ? "number" : nullptr);
            main += QStringLiteral("</tr>");
        }
        main += QStringLiteral("</tbody></table></div>");
    }
    return page(QStringLiteral("Обследование %1").arg(name), QStringLiteral("survey"), user, main);
}

QByteArray MessagePage(const QString &user, const QString &title, const QString &text)
{
    // title is escaped both in the page title and in the heading.
    return page(title, QStringLiteral("message"), user,
                QStringLiteral("<h1>%1</h1><p>%2</p><p><a href=\"/\">К станциям</a></p>").arg(esc(title), esc(text)));
}

}  // namespace velt
