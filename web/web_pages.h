#pragma once

#include "archive/archive_store.h"
#include "measure/norms.h"
#include "reports/survey_document.h"

#include <QByteArray>
#include <QJsonArray>
#include <QString>

namespace velt {

// velt-web's pages, in Russian like the program. Every stored text (a
// station's name, a port, a run's ending) goes into them escaped; the
// scripts they load are the server's own files, never inline.

// The login form; problem: why the last try failed, empty at first.
// next: the page to go on to, a path on this server.
QByteArray LoginPage(const QString &problem, const QString &next);

// "/": every station, from StationsArray's objects, and the workplace
// surveys the archive holds, newest first.
QByteArray OverviewPage(const QString &user, const QJsonArray &stations, const QList<SurveySummary> &surveys = {});

// "/survey/NAME": the survey's workplaces with their classes, each with its
// points, as its protocol states them, and the protocol's downloads.
QByteArray SurveyPage(const QString &user, const SurveyReport &report, const SurveyDocument &document);
// The path of a survey's page, its name percent-encoded.
QString SurveyPath(const QString &survey);

// "/station/NAME": the runs, newest first, and the chart of the first.
QByteArray StationPage(const QString &user, const QString &station, const QList<RunSummary> &runs,
                       const Norms &norms);

// "/run/ID": the header and the rows after a number, a page of them;
// more: there are rows after these.
QByteArray RunPage(const QString &user, const RunSummary &run, const QList<ArchivedRow> &rows, bool more,
                   const Norms &norms);

// A page that only says what went wrong ("Нет такой станции").
QByteArray MessagePage(const QString &user, const QString &title, const QString &text);

// The path of a station's page, its name percent-encoded.
QString StationPath(const QString &station);

// Values as the pages show them: one decimal, a comma; "—" for none.
QString ShownValue(const QJsonValue &value);
// An ISO time with offset as "13.12.2026 09:15:03"; "—" for none.
QString ShownTime(const QJsonValue &value);

}  // namespace velt
