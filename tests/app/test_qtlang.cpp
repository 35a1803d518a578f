// Qt's own dialogs follow the interface language: the file dialog's labels and buttons
// and the standard button texts come from Qt's translations of that language.
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QSettings>

#include "app/i18n.h"
#include "tests/support/testmain.h"

namespace {

// What Qt's own (not the desktop's) file dialog shows: the "Look in" and "File name"
// labels and the accept button.
QStringList fileDialogTexts()
{
    QFileDialog d(nullptr);
    d.setOption(QFileDialog::DontUseNativeDialog);
    d.setFileMode(QFileDialog::ExistingFiles);
    d.setAcceptMode(QFileDialog::AcceptOpen);
    const auto* lookIn = d.findChild<QLabel*>(QStringLiteral("lookInLabel"));
    const auto* name = d.findChild<QLabel*>(QStringLiteral("fileNameLabel"));
    const auto* box = d.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    if (!lookIn || !name || !box || !box->button(QDialogButtonBox::Open))
        return {};
    return {lookIn->text(), name->text(), box->button(QDialogButtonBox::Open)->text(),
            box->button(QDialogButtonBox::Cancel)->text()};
}

} // namespace

class TestQtLang : public QObject
{
    Q_OBJECT

private slots:
    void cleanupTestCase() { I18n::setLang(QStringLiteral("ko")); }

    // Each switch replaces the one before: German after Korean, English (Qt's own
    // texts) for a language Qt has no translation for, the regional file where Qt
    // has no plain one, and Korean again.
    void fileDialogFollowsTheLanguage_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("ko") << "ko" << QStringList{"다음에서 찾기:", "파일 이름(&N):", "열기(&O)", "취소"};
        QTest::newRow("de") << "de" << QStringList{"Suchen in:", "Datei&name:", "&Öffnen", "Abbrechen"};
        QTest::newRow("th, none") << "th" << QStringList{"Look in:", "File &name:", "&Open", "Cancel"};
        QTest::newRow("pt as pt_BR") << "pt" << QStringList{"Procurar em:", "&Nome do arquivo:", "&Abrir", "Cancelar"};
        QTest::newRow("zh-TW") << "zh-TW" << QStringList{"尋找於：", "檔名(&N)：", "開啟(&O)", "取消"};
        QTest::newRow("ar") << "ar" << QStringList{"اعثر في:", "ا&سم الملفّ:", "ا&فتح", "ألغِ"};
        QTest::newRow("ko again") << "ko" << QStringList{"다음에서 찾기:", "파일 이름(&N):", "열기(&O)", "취소"};
    }
    void fileDialogFollowsTheLanguage()
    {
        QFETCH(QString, lang);
        QFETCH(QStringList, texts);
        I18n::setLang(lang);
        QCOMPARE(fileDialogTexts(), texts);
    }

    // The start-up choice loads them too.
    void startUp()
    {
        QSettings().setValue(QStringLiteral("lang"), QStringLiteral("de"));
        I18n::init();
        QCOMPARE(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("Suchen in:"));
        QSettings().remove(QStringLiteral("lang"));
    }
};

VEMRA_TEST_WIDGETS_MAIN(TestQtLang)
#include "test_qtlang.moc"
