// Qt's own dialogues speak Russian, as the rest of the program does.

#include "text/qt_translations.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

class TestQtTranslations : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void standardButtonsAreRussian_data();
    void standardButtonsAreRussian();
    void fileDialogIsRussian();
};

void TestQtTranslations::initTestCase()
{
    // The translations are installed on the running application before any slot runs, and a
    // failure here stops the whole test case, since every check below depends on the Russian
    // catalogue being loaded.
    QVERIFY2(velt::InstallQtTranslations(*QCoreApplication::instance()),
             "Qt's Russian translation (qtbase_ru.qm, Debian's qt6-translations-l10n) is not installed");
}

void TestQtTranslations::standardButtonsAreRussian_data()
{
    // The button enum travels through the data table as a plain int and is cast back to
    // StandardButton in the test slot.
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("text");
    QTest::newRow("Cancel") << int(QDialogButtonBox::Cancel) << "Отмена";
    QTest::newRow("Yes") << int(QDialogButtonBox::Yes) << "Да";
    QTest::newRow("No") << int(QDialogButtonBox::No) << "Нет";
    QTest::newRow("Save") << int(QDialogButtonBox::Save) << "Сохранить";
    QTest::newRow("Close") << int(QDialogButtonBox::Close) << "Закрыть";
}

void TestQtTranslations::standardButtonsAreRussian()
{
    QFETCH(int, button);
    QFETCH(QString, text);
    // The box holds only the one requested button, so button() returns it; QVERIFY catches the
    // null it would give for a button that was not created.
    QDialogButtonBox box(static_cast<QDialogButtonBox::StandardButton>(button));
    QPushButton *shown = box.button(static_cast<QDialogButtonBox::StandardButton>(button));
    QVERIFY(shown);
    // Ampersands that mark a shortcut key are removed before comparing, so a translation that adds
    // one still matches.
    QCOMPARE(shown->text().remove(QLatin1Char('&')), text);
}

void TestQtTranslations::fileDialogIsRussian()
{
    // Qt's own file dialogue, as the offscreen platform and a desktop
    // without a portal draw it.
    QFileDialog dialog(nullptr, QStringLiteral("Сохранить"));
    // Forcing Qt's widget dialogue gives it QLabel children for findChildren to collect; a native
    // dialogue would leave the list empty.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    QStringList texts;
    for (const QLabel *label : dialog.findChildren<QLabel *>())
        texts << label->text().remove(QLatin1Char('&'));
    // On failure the message lists every label text that was found, joined by " | ", to show what
    // the dialogue actually says.
    QVERIFY2(texts.contains(QStringLiteral("Имя файла:")) && texts.contains(QStringLiteral("Типы файлов:")),
             qPrintable(texts.join(" | ")));
}

QTEST_MAIN(TestQtTranslations)
#include "tst_qt_translations.moc"
