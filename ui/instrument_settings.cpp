/*
 * Edits the lab's instrument records in a group box. The constructor builds the fields and loads
 * the records file at path_. ShowModel fills the fields from the record matching a model. Every
 * finished edit or distribution change runs takeFields, which rebuilds a record with fieldsRecord
 * and puts it in place of the record kept under shownSerial_. It places that record first, writes
 * the whole list back to the file and emits changed. The showing_ flag stops showRecord's own
 * combo changes from feeding back into takeFields. fileProblem_ is set only by the constructor, so
 * a file that failed to load blocks every write.
 */
#include "ui/instrument_settings.h"

#include "reports/output_target.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>

namespace velt {

namespace {

// Offered in each distribution combo in this order; each item's data is the enum's int value,
// which findData and currentData map back.
constexpr Distribution kDistributionChoices[] = {Distribution::Rectangular, Distribution::Triangular,
                                                 Distribution::Normal};
// Used both to print validUntil and to parse it back, so any date showRecord writes is one
// fieldsRecord accepts.
const char *const kDateFormat = "dd.MM.yyyy";

// "0.5" and "0,5" alike: the lab types either.
std::optional<double> typedNumber(const QString &text)
{
    // Commas become dots and the C locale parses, so "0,5" and " 0.5 " both give 0.5 whatever the
    // system locale; empty or other text leaves ok false and yields nullopt.
    bool ok = false;
    const double value = QLocale::c().toDouble(QString(text).trimmed().replace(QLatin1Char(','), QLatin1Char('.')), &ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

// Up to six significant digits with no trailing zeros: 2 shows as "2" and 0.25 as "0.25", and
// either reads back through typedNumber unchanged.
QString shortNumber(double value) { return QLocale::c().toString(value, 'g', 6); }

}  // namespace

// An empty path means UserInstrumentsFile().
InstrumentSettings::InstrumentSettings(QWidget *parent, const QString &path)
    : QGroupBox(QStringLiteral("Прибор"), parent), path_(path.isEmpty() ? UserInstrumentsFile() : path)
{
    setObjectName(QStringLiteral("GroupInstrument"));
    // Every line edit gets its object name and placeholder, and its editingFinished runs
    // takeFields, so leaving any field is an attempt to save the whole record.
    const auto edit = [this](const char *name, const QString &placeholder) {
        auto *field = new QLineEdit(this);
        field->setObjectName(QLatin1String(name));
        field->setPlaceholderText(placeholder);
        connect(field, &QLineEdit::editingFinished, this, &InstrumentSettings::takeFields);
        return field;
    };
    EditModel = edit("EditInstrumentModel", QStringLiteral("как прибор себя называет"));
    EditSerial = edit("EditInstrumentSerial", QString());
    EditCertificate = edit("EditInstrumentCertificate", QString());
    EditValidUntil = edit("EditInstrumentValidUntil", QStringLiteral("ДД.ММ.ГГГГ"));
    EditCoverage = edit("EditInstrumentCoverage", QString());
    // The coverage field starts at 2; ShowModel in the constructor then replaces it with the shown
    // record's coverage.
    EditCoverage->setText(QStringLiteral("2"));
    EditCoverage->setMaximumWidth(60);

    auto *grid = new QGridLayout(this);
    int row = 0;
    // Puts the caption in column 0 of the current row; a field with a companion spans column 1
    // only and the companion takes column 2, otherwise the field spans both. Then row advances.
    const auto addRow = [&](const QString &caption, QWidget *field, QWidget *beside = nullptr) {
        grid->addWidget(new QLabel(caption, this), row, 0);
        grid->addWidget(field, row, 1, 1, beside ? 1 : 2);
        if (beside)
            grid->addWidget(beside, row, 2);
        ++row;
    };
    addRow(QStringLiteral("Модель"), EditModel);
    addRow(QStringLiteral("Заводской №"), EditSerial);
    addRow(QStringLiteral("Свидетельство о поверке"), EditCertificate);
    addRow(QStringLiteral("Поверка действительна до"), EditValidUntil);
    const QString captions[] = {QStringLiteral("Погрешность RH, ± %"), QStringLiteral("Погрешность tв., ± °C"),
                                QStringLiteral("Погрешность tсф., ± °C")};
    const char *names[] = {"EditAccuracyRH", "EditAccuracyTa", "EditAccuracyTg"};
    // One accuracy field and one combo per quantity, RH, ta and tg, in the index order that
    // showRecord and fieldsRecord also use.
    for (std::size_t i = 0; i < EditAccuracy.size(); ++i) {
        EditAccuracy[i] = edit(names[i], QStringLiteral("не задана"));
        EditAccuracy[i]->setMaximumWidth(80);
        ComboDistribution[i] = new QComboBox(this);
        ComboDistribution[i]->setObjectName(QStringLiteral("ComboDistribution%1").arg(i));
        for (Distribution distribution : kDistributionChoices)
            ComboDistribution[i]->addItem(DistributionText(distribution), static_cast<int>(distribution));
        // A distribution change is taken at once, without waiting for a field to be left;
        // setCurrentIndex in showRecord fires this too, which showing_ turns away.
        connect(ComboDistribution[i], &QComboBox::currentIndexChanged, this, &InstrumentSettings::takeFields);
        addRow(captions[i], EditAccuracy[i], ComboDistribution[i]);
    }
    addRow(QStringLiteral("Коэффициент охвата k"), EditCoverage);
    LabelProblem = new QLabel(this);
    LabelProblem->setObjectName(QStringLiteral("LabelInstrumentProblem"));
    LabelProblem->setWordWrap(true);
    LabelProblem->setStyleSheet(QStringLiteral("color: #b00000;"));
    LabelProblem->hide();
    // Spans all three columns of the row after the last field, and stays hidden until showProblem
    // gets non-empty text.
    grid->addWidget(LabelProblem, row, 0, 1, 3);
    grid->setColumnStretch(1, 1);
    setToolTip(QStringLiteral("Без погрешностей прибора неопределённость не указывается"));

    // Without a file the records stay empty and the first accepted edit creates it. On a load
    // error the returned records are still kept, but fileProblem_ is set and blocks writing.
    if (QFileInfo::exists(path_)) {
        const InstrumentsLoad load = LoadInstruments(path_);
        records_ = load.records;
        if (!load.error.isEmpty())
            fileProblem_ = QStringLiteral("Файл приборов не принят: %1").arg(load.error);
    }
    // Fills the fields for no model before the widget is first shown, so the combos, coverage and
    // problem label start from a record rather than from their construction defaults.
    ShowModel(QString());
}

void InstrumentSettings::ShowModel(const QString &model)
{
    // For an unknown model, a default record carrying only that model is shown. shownSerial_ then
    // becomes empty, so the next taken record replaces only records with an empty serial.
    const std::optional<InstrumentRecord> known = InstrumentForModel(records_, model);
    InstrumentRecord record = known.value_or(InstrumentRecord{});
    if (!known)
        record.model = model;
    showRecord(record);
    shownSerial_ = known ? known->serial : QString();
    // A file problem outranks the verification message, since nothing can be saved while it
    // stands.
    showProblem(fileProblem_.isEmpty() ? VerificationProblem(known, QDate::currentDate()) : fileProblem_);
}

void InstrumentSettings::showRecord(const InstrumentRecord &record)
{
    // Raised around the setters because setCurrentIndex emits currentIndexChanged, and takeFields
    // must not write a half-filled record.
    showing_ = true;
    EditModel->setText(record.model);
    EditSerial->setText(record.serial);
    EditCertificate->setText(record.certificate);
    // An invalid date shows as an empty field, which fieldsRecord reads back as no date.
    EditValidUntil->setText(record.validUntil.isValid() ? record.validUntil.toString(QLatin1String(kDateFormat))
                                                        : QString());
    const std::optional<StatedAccuracy> accuracies[] = {record.accuracy.rh, record.accuracy.ta, record.accuracy.tg};
    for (std::size_t i = 0; i < EditAccuracy.size(); ++i) {
        const std::optional<StatedAccuracy> &accuracy = accuracies[i];
        EditAccuracy[i]->setText(accuracy ? shortNumber(accuracy->halfWidth) : QString());
        // A missing accuracy still resets its combo to rectangular, so the previous record's
        // choice does not carry over.
        ComboDistribution[i]->setCurrentIndex(
            ComboDistribution[i]->findData(static_cast<int>(accuracy ? accuracy->distribution : Distribution::Rectangular)));
    }
    EditCoverage->setText(shortNumber(record.accuracy.coverage));
    showing_ = false;
}

// Trimmed fields make the record. At the first malformed field it writes why into problem and
// returns nullopt, so later fields go unchecked.
std::optional<InstrumentRecord> InstrumentSettings::fieldsRecord(QString *problem) const
{
    InstrumentRecord record;
    record.model = EditModel->text().trimmed();
    record.serial = EditSerial->text().trimmed();
    record.certificate = EditCertificate->text().trimmed();
    const QString until = EditValidUntil->text().trimmed();
    if (!until.isEmpty()) {
        // Text that does not match the format, or names a day that does not exist, leaves
        // validUntil invalid.
        record.validUntil = QDate::fromString(until, QLatin1String(kDateFormat));
        if (!record.validUntil.isValid()) {
            *problem = QStringLiteral("Дата поверки «%1»: нужна ДД.ММ.ГГГГ").arg(until);
            return std::nullopt;
        }
    }
    std::optional<StatedAccuracy> *accuracies[] = {&record.accuracy.rh, &record.accuracy.ta, &record.accuracy.tg};
    for (std::size_t i = 0; i < EditAccuracy.size(); ++i) {
        // An empty accuracy field leaves that quantity nullopt, meaning no stated accuracy rather
        // than an error.
        if (EditAccuracy[i]->text().trimmed().isEmpty())
            continue;
        const std::optional<double> halfWidth = typedNumber(EditAccuracy[i]->text());
        // Zero and negative half-widths are refused: "0" and "-0,2" both report a problem.
        if (!halfWidth || *halfWidth <= 0) {
            *problem = QStringLiteral("Погрешность «%1»: нужно число больше нуля").arg(EditAccuracy[i]->text());
            return std::nullopt;
        }
        *accuracies[i] = StatedAccuracy{*halfWidth, static_cast<Distribution>(ComboDistribution[i]->currentData().toInt())};
    }
    // Coverage has no empty case: an empty field fails typedNumber and is reported.
    const std::optional<double> coverage = typedNumber(EditCoverage->text());
    if (!coverage || *coverage <= 0) {
        *problem = QStringLiteral("Коэффициент охвата «%1»: нужно число больше нуля").arg(EditCoverage->text());
        return std::nullopt;
    }
    record.accuracy.coverage = *coverage;
    return record;
}

void InstrumentSettings::takeFields()
{
    // Set only while showRecord fills the fields.
    if (showing_)
        return;
    // A file the program cannot read is the lab's to mend: writing the
    // fields over it would lose the records it could not read.
    if (!fileProblem_.isEmpty()) {
        showProblem(fileProblem_);
        return;
    }
    QString problem;
    const std::optional<InstrumentRecord> record = fieldsRecord(&problem);
    if (!record) {
        showProblem(problem);
        return;
    }
    // Works on a copy, so records_ changes only once the file is written.
    QList<InstrumentRecord> records = records_;
    // Drops the record the fields were showing, matched by serial, so editing even the serial
    // replaces it. If the fields showed serial A and it is edited to B, A is removed and B is
    // prepended; other meters' records stay.
    records.removeIf([this](const InstrumentRecord &known) { return known.serial == shownSerial_; });
    // First, so that it is the one its model takes.
    records.prepend(*record);
    // An unchanged list, as when a field is left untouched, writes nothing and emits no signal.
    if (records == records_)
        return;
    // Creates the file's folder first, so the first save into a folder that does not exist yet can
    // succeed.
    QDir().mkpath(QFileInfo(path_).absolutePath());
    QString reason;
    // A failed write leaves records_ and shownSerial_ as they were, so the next edit tries again
    // against the old list.
    if (!WriteWholeFile(path_, InstrumentsText(records).toUtf8(), &reason)) {
        showProblem(QStringLiteral("Файл приборов не записан: %1").arg(reason));
        return;
    }
    records_ = records;
    // The record is now kept under its new serial, so the next edit replaces this one.
    shownSerial_ = record->serial;
    showProblem(VerificationProblem(record, QDate::currentDate()));
    emit changed();
}

void InstrumentSettings::showProblem(const QString &text)
{
    // The tooltip repeats the text for when word wrap still leaves it cut; empty text hides the
    // label.
    LabelProblem->setText(text);
    LabelProblem->setToolTip(text);
    LabelProblem->setVisible(!text.isEmpty());
}

}  // namespace velt
