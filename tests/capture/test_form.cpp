// The item form driven as the user would: a new item from a photo, an edit, cancel,
// a save after the sync brought a newer copy, and saves that cannot be completed.
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>

#include <unistd.h>

#include "app/i18n.h"
#include "app/imageview.h"
#include "app/theme.h"
#include "capture/form.h"
#include "data/store.h"
#include "tests/capture/formkit.h"
#include "tests/support/storekit.h"
#include "tests/support/testmain.h"

namespace {

const QString IMG = QStringLiteral("img");
const QString SOL = QStringLiteral("sol");

template <class W>
W* named(QWidget* d, const char* name)
{
    W* w = d->findChild<W*>(QLatin1String(name));
    if (!w)
        qWarning("no widget %s", name);
    return w;
}

template <class W>
W* byPlaceholder(QWidget* d, const QString& text)
{
    for (W* w : d->findChildren<W*>()) {
        if (w->placeholderText() == text)
            return w;
    }
    qWarning("no field with placeholder %s", qPrintable(text));
    return nullptr;
}

void click(QWidget* d, const QString& text)
{
    QAbstractButton* b = fkit::button(d, text);
    QVERIFY2(b, qPrintable(text));
    QTest::mouseClick(b, Qt::LeftButton);
}

void retype(QLineEdit* e, const QString& text)
{
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Delete);
    fkit::typeText(e, text);
}

// Opens the form with drive run on it once it shows; what Form::open returned.
bool runForm(const Item& it, bool isNew, const QMap<QString, QByteArray>& blobs, std::function<void(QDialog*)> drive)
{
    bool driven = false;
    const auto watch = fkit::onModal([&driven, drive](QDialog* d) {
        driven = true;
        drive(d);
        if (d->isVisible())
            d->reject(); // a failed check must not leave the form open
    });
    const bool saved = Form::open(nullptr, it, isNew, blobs);
    if (!driven)
        qWarning("the form never showed");
    return saved;
}

// A stored item whose question photo is cached, with nothing queued for it.
Item storedItem(const QString& id, const QStringList& kinds = {IMG})
{
    Item it = kit::item(id, QStringLiteral("원래 제목"), kinds);
    it.ocr = QStringLiteral("저장된 글자");
    it.subject = QStringLiteral("수학");
    it.reviews = 1;
    QMap<QString, QByteArray> files;
    for (const QString& k : kinds)
        files.insert(k, fkit::pageJpeg(400, 300));
    Store& s = Store::I();
    s.saveItem(it, false, files);
    s.queue.clear();
    return *s.item(id);
}

QString photoDir()
{
    return Store::I().blobDir();
}

} // namespace

class TestForm : public QObject
{
    Q_OBJECT

    fkit::FakeHelper fake;

private slots:
    void initTestCase()
    {
        I18n::init();
        Theme::apply(false);
        openStore(Store::I(), 3);
        Store::I().settings.subjects = {QStringLiteral("국어"), QStringLiteral("수학")};
    }

    void init() { fake.use({fkit::reading(QStringLiteral("1. 함수"))}); }

    void cleanup()
    {
        Store& s = Store::I();
        s.items.clear();
        s.queue.clear();
        QFile::remove(photoDir()); // a file a test put in the folder's place
        QDir(photoDir()).removeRecursively();
    }

    // A new item from the add-photo workflow: the photo shows from its bytes without
    // the cache, recognition fills the text and the title, and the save stores the
    // fields as typed and every photo.
    void newItemFromPhoto()
    {
        Item it;
        it.id = QStringLiteral("new1");
        const QMap<QString, QByteArray> blobs{{IMG, fkit::pageJpeg()}, {QStringLiteral("thumb"), fkit::pageJpeg(100, 20)},
                                              {QStringLiteral("orig"), fkit::pageJpeg()}};
        const bool saved = runForm(it, true, blobs, [](QDialog* d) {
            QVERIFY(!named<ImageBox>(d, "photoBox")->view->image().isNull());
            QVERIFY(!QDir(photoDir()).exists(QStringLiteral("new1_img")));
            QCOMPARE(d->windowTitle(), T(QStringLiteral("오답 정보 입력")));
            // The first run starts by itself shortly after the form shows.
            QTRY_VERIFY_WITH_TIMEOUT(!named<QPushButton>(d, "ocrButton")->isEnabled(), 5000);
            QTRY_VERIFY_WITH_TIMEOUT(named<QPushButton>(d, "ocrButton")->isEnabled(), 15000);
            QVERIFY2(named<QPlainTextEdit>(d, "ocrEdit")->toPlainText().contains(QStringLiteral("함수")),
                     qPrintable(named<QLabel>(d, "ocrStatus")->text()));
            QVERIFY(!named<QLineEdit>(d, "titleEdit")->text().isEmpty());
            QVERIFY(!named<QWidget>(d, "solutionPanel")->isVisible());
            if (qEnvironmentVariableIsSet("VEMRA_SHOTS"))
                d->grab().save(qEnvironmentVariable("VEMRA_SHOTS") + QStringLiteral("/form-new.png"));

            retype(byPlaceholder<QLineEdit>(d, T(QStringLiteral("쉼표로 구분: 함수, 그래프"))),
                   QStringLiteral(" 함수 , ,그래프,함수 "));
            retype(byPlaceholder<QLineEdit>(d, T(QStringLiteral("예) 이차함수 / 3단원"))), QStringLiteral("  이차함수 "));
            auto* subject = named<QComboBox>(d, "subjectCombo");
            subject->setCurrentIndex(subject->findData(QStringLiteral("국어")));
            click(d, T(QStringLiteral("저장")));
        });
        QVERIFY(saved);
        const Item* got = Store::I().item(QStringLiteral("new1"));
        QVERIFY(got);
        QCOMPARE(got->tags, QStringList({QStringLiteral("함수"), QStringLiteral("그래프"), QStringLiteral("함수")}));
        QCOMPARE(got->unit, QStringLiteral("이차함수"));
        QCOMPARE(got->subject, QStringLiteral("국어"));
        QCOMPARE(got->difficulty, 3);
        QCOMPARE(got->status, QStringLiteral("new"));
        QVERIFY(got->ocr.contains(QStringLiteral("함수")));
        QCOMPARE(Store::I().lastSubject, QStringLiteral("국어"));
        for (auto b = blobs.begin(); b != blobs.end(); ++b)
            QCOMPARE(Store::I().readBlob(QStringLiteral("new1"), b.key()), b.value());
    }

    void combosOnOpen_data()
    {
        QTest::addColumn<int>("difficulty");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<int>("savedDifficulty");
        QTest::addColumn<QString>("savedStatus");
        QTest::addColumn<QString>("savedSubject");
        QTest::newRow("unset difficulty and status") << 0 << "" << "수학" << 3 << "new" << "수학";
        QTest::newRow("difficulty out of range") << 9 << "learning" << "수학" << 1 << "learning" << "수학";
    }

    // What the choices show for odd stored values, and what a save without touching
    // them stores; an empty title gets the default with the date and time.
    void combosOnOpen()
    {
        QFETCH(int, difficulty);
        QFETCH(QString, status);
        QFETCH(QString, subject);
        Item it = storedItem(QStringLiteral("odd"));
        it.difficulty = difficulty;
        it.status = status;
        it.subject = subject;
        Store::I().saveItem(it, false);
        Store::I().queue.clear();

        const QString before = fmtDT(nowMs());
        QVERIFY(runForm(it, false, {}, [](QDialog* d) {
            QCOMPARE(d->windowTitle(), T(QStringLiteral("오답 정보 수정")));
            retype(named<QLineEdit>(d, "titleEdit"), QStringLiteral("   "));
            click(d, T(QStringLiteral("저장")));
        }));
        const Item* got = Store::I().item(QStringLiteral("odd"));
        QTEST(got->difficulty, "savedDifficulty");
        QTEST(got->status, "savedStatus");
        QTEST(got->subject, "savedSubject");
        const QString title = got->title;
        QVERIFY2(title == T(QStringLiteral("오답")) + QLatin1Char(' ') + before
                     || title == T(QStringLiteral("오답")) + QLatin1Char(' ') + fmtDT(nowMs()),
                 qPrintable(title));
    }

    // Cancelling after edits and a removed solution photo leaves the stored item as it
    // was and queues nothing.
    void cancelKeepsStored()
    {
        const Item it = storedItem(QStringLiteral("c"), {IMG, SOL});
        QVERIFY(!runForm(it, false, {}, [](QDialog* d) {
            QVERIFY(named<QWidget>(d, "solutionPanel")->isVisible());
            retype(named<QLineEdit>(d, "titleEdit"), QStringLiteral("바뀐 제목"));
            click(d, T(QStringLiteral("해설 사진 삭제")));
            QVERIFY(!named<QWidget>(d, "solutionPanel")->isVisible());
            QTest::keyClick(d, Qt::Key_Escape);
        }));
        const Item* got = Store::I().item(QStringLiteral("c"));
        QCOMPARE(got->title, QStringLiteral("원래 제목"));
        QVERIFY(got->blobs.contains(SOL));
        QVERIFY(!Store::I().readBlob(QStringLiteral("c"), SOL).isEmpty());
        QVERIFY(Store::I().queue.isEmpty());
    }

    // Deleting the solution photo and saving stores the item without it.
    void deleteSolution()
    {
        const Item it = storedItem(QStringLiteral("d"), {IMG, SOL});
        QVERIFY(runForm(it, false, {}, [](QDialog* d) {
            click(d, T(QStringLiteral("해설 사진 삭제")));
            click(d, T(QStringLiteral("저장")));
        }));
        QVERIFY(!Store::I().item(QStringLiteral("d"))->blobs.contains(SOL));
        QVERIFY(Store::I().readBlob(QStringLiteral("d"), SOL).isEmpty());
    }

    // The sync brings a newer copy while the form is open: reviews, schedule, status,
    // text and a solution photo from another device. The save lays only the form's
    // own changes over it.
    void saveOverNewerCopy()
    {
        const Item it = storedItem(QStringLiteral("m"));
        Item newer = it;
        newer.reviews = 5;
        newer.streak = 2;
        newer.status = QStringLiteral("learning");
        newer.nextReview = 1800000000000;
        newer.ocr = QStringLiteral("다른 기기에서 읽은 글자");
        newer.updated = it.updated + 1000;
        newer.blobs.insert(SOL, QStringLiteral("image/jpeg"));

        QVERIFY(runForm(it, false, {}, [newer](QDialog* d) {
            retype(named<QLineEdit>(d, "titleEdit"), QStringLiteral("새 제목"));
            fkit::typeText(byPlaceholder<QPlainTextEdit>(d, T(QStringLiteral("왜 틀렸는지, 다음엔 어떻게 풀지 적어두세요"))),
                           QStringLiteral("부호 실수"));
            QJsonObject reply;
            reply.insert(QStringLiteral("items"), QJsonArray{kit::itemJson(newer)});
            Store::I().mergeList(reply);
            click(d, T(QStringLiteral("저장")));
        }));
        const Item* got = Store::I().item(QStringLiteral("m"));
        QCOMPARE(got->title, QStringLiteral("새 제목"));
        QCOMPARE(got->memo, QStringLiteral("부호 실수"));
        QCOMPARE(got->subject, QStringLiteral("수학"));
        QCOMPARE(got->reviews, 5);
        QCOMPARE(got->streak, 2);
        QCOMPARE(got->status, QStringLiteral("learning"));
        QCOMPARE(got->nextReview, qint64(1800000000000));
        QCOMPARE(got->ocr, newer.ocr);
        QVERIFY(got->blobs.contains(SOL));
        QVERIFY(got->blobs.contains(IMG));
    }

    // An item deleted while the form was open is not brought back: the user is told,
    // and nothing is stored.
    void deletedMeanwhile()
    {
        const Item it = storedItem(QStringLiteral("x"));
        QString told;
        QVERIFY(!runForm(it, false, {}, [&told](QDialog* d) {
            Store::I().deleteItems({QStringLiteral("x")});
            Store::I().queue.clear();
            const auto watch = fkit::onModal(
                [&told](QDialog* box) {
                    told = box->findChildren<QLabel*>().value(0)->text();
                    fkit::button(box, T(QStringLiteral("확인")))->click();
                },
                d);
            click(d, T(QStringLiteral("저장")));
            QVERIFY(!d->isVisible());
        }));
        QCOMPARE(told, T(QStringLiteral("이 오답은 그사이 삭제되어 저장하지 않았어요")));
        QVERIFY(!Store::I().item(QStringLiteral("x")));
        QVERIFY(Store::I().queue.isEmpty());
    }

    // Photos that cannot be written: the form says so and stays open with them, and a
    // save once the folder works again stores them.
    void unwritablePhotoFolder()
    {
        Item it;
        it.id = QStringLiteral("ro");
        it.ocr = QStringLiteral("이미 있음");
        const QByteArray photo = fkit::pageJpeg();
        QDir().mkpath(photoDir());
        // Root writes into any folder; a file in the folder's place stops it too.
        const bool root = ::geteuid() == 0;
        if (root) {
            QDir(photoDir()).removeRecursively();
            QVERIFY(writeBytes(photoDir(), "not a folder"));
        } else {
            QVERIFY(QFile::setPermissions(photoDir(), QFile::ReadOwner | QFile::ExeOwner));
        }
        int alerts = 0;
        bool stayed = false;
        const bool saved = runForm(it, true, {{IMG, photo}}, [&](QDialog* d) {
            const auto watch = fkit::onModal(
                [&alerts](QDialog* box) {
                    ++alerts;
                    fkit::button(box, T(QStringLiteral("확인")))->click();
                },
                d);
            click(d, T(QStringLiteral("저장")));
            stayed = d->isVisible();
            if (root)
                QFile::remove(photoDir());
            else
                QFile::setPermissions(photoDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            click(d, T(QStringLiteral("저장")));
        });
        QCOMPARE(alerts, 1);
        QVERIFY(stayed);
        QVERIFY(saved);
        QCOMPARE(Store::I().readBlob(QStringLiteral("ro"), IMG), photo);
        QVERIFY(Store::I().item(QStringLiteral("ro"))->blobs.contains(IMG));
    }

    // Typing into the text while recognition runs keeps what was typed; the title is
    // still proposed.
    void typingDuringRecognition()
    {
        fake.use({fkit::reading(QStringLiteral("1. 함수"))}, {"--delay", "400"});
        Item it;
        it.id = QStringLiteral("typed");
        runForm(it, true, {{IMG, fkit::pageJpeg()}}, [](QDialog* d) {
            auto* button = named<QPushButton>(d, "ocrButton");
            QTRY_VERIFY_WITH_TIMEOUT(!button->isEnabled(), 5000);
            auto* text = named<QPlainTextEdit>(d, "ocrEdit");
            fkit::typeText(text, QStringLiteral("내가 쓴 글"));
            QTRY_VERIFY_WITH_TIMEOUT(button->isEnabled(), 15000);
            QCOMPARE(text->toPlainText(), QStringLiteral("내가 쓴 글"));
            QCOMPARE(named<QLabel>(d, "ocrStatus")->text(), T(QStringLiteral("인식 완료 — 직접 고친 내용은 그대로 두었어요")));
            QVERIFY(!named<QLineEdit>(d, "titleEdit")->text().isEmpty());
        });
    }

    void rerun_data()
    {
        QTest::addColumn<QList<QByteArray>>("replies");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("status");
        // A page that reads as nothing is tried in all four turns.
        QTest::newRow("nothing read clears the field")
            << QList<QByteArray>(5, R"({"lines":[]})") << ""
            << T(QStringLiteral("인식된 글자가 없어요 — 글자가 또렷하게 보이도록 문제 부분만 잘라 보세요"));
        QTest::newRow("an error is shown once, the field kept")
            << QList<QByteArray>{R"({"error":"boom"})"} << "저장된 글자"
            << T(QStringLiteral("인식 실패: {e}"), {{QStringLiteral("e"), QStringLiteral("boom")}});
    }

    // "다시 인식" on a stored item reads its cached photo again.
    void rerun()
    {
        QFETCH(QList<QByteArray>, replies);
        fake.use(replies);
        const Item it = storedItem(QStringLiteral("again"));
        runForm(it, false, {}, [](QDialog* d) {
            auto* button = named<QPushButton>(d, "ocrButton");
            QTest::qWait(150);
            QVERIFY(button->isEnabled()); // an item with text is not read on opening
            QTest::mouseClick(button, Qt::LeftButton);
            QVERIFY(!button->isEnabled());
            QTRY_VERIFY_WITH_TIMEOUT(button->isEnabled(), 15000);
            QTEST(named<QPlainTextEdit>(d, "ocrEdit")->toPlainText(), "text");
            QTEST(named<QLabel>(d, "ocrStatus")->text(), "status");
        });
    }

    void lateReply_data()
    {
        QTest::addColumn<bool>("save");
        QTest::newRow("saved before the reply") << true;
        QTest::newRow("cancelled before the reply") << false;
    }

    // A reply after the form closed completes the saved item; after a cancel it
    // stores nothing.
    void lateReply()
    {
        QFETCH(bool, save);
        fake.use({fkit::reading(QStringLiteral("1. 함수"))}, {"--delay", "500"});
        Item it;
        it.id = QStringLiteral("late");
        runForm(it, true, {{IMG, fkit::pageJpeg()}}, [save](QDialog* d) {
            QTRY_VERIFY_WITH_TIMEOUT(!named<QPushButton>(d, "ocrButton")->isEnabled(), 5000);
            retype(named<QLineEdit>(d, "titleEdit"), QStringLiteral("급히 저장"));
            if (save)
                click(d, T(QStringLiteral("저장")));
            else
                click(d, T(QStringLiteral("취소")));
        });
        if (!save) {
            QTest::qWait(1500);
            QVERIFY(!Store::I().item(QStringLiteral("late")));
            return;
        }
        QCOMPARE(Store::I().item(QStringLiteral("late"))->ocr, QString());
        QTRY_VERIFY_WITH_TIMEOUT(Store::I().item(QStringLiteral("late"))->ocr.contains(QStringLiteral("함수")), 15000);
        QCOMPARE(Store::I().item(QStringLiteral("late"))->title, QStringLiteral("급히 저장"));
    }

    void addSubject_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("settingsSaved");
        QTest::newRow("a new subject") << "물리" << true;
        QTest::newRow("one the settings hold") << "수학" << false;
        QTest::newRow("one only an item uses") << "천문학" << true;
    }

    // The "plus" button: a name the settings lack is added to them; the list of
    // choices never holds a name twice, and the name ends up selected.
    void addSubject()
    {
        QFETCH(QString, name);
        QFETCH(bool, settingsSaved);
        Store& s = Store::I();
        const QStringList before = s.settings.subjects;
        Item other = kit::item(QStringLiteral("uses"));
        other.subject = QStringLiteral("천문학");
        s.saveItem(other, false);
        s.queue.clear();

        Item it;
        it.id = QStringLiteral("subj");
        it.ocr = QStringLiteral("있음");
        runForm(it, true, {}, [name](QDialog* d) {
            QAbstractButton* plus = nullptr;
            for (QAbstractButton* b : d->findChildren<QAbstractButton*>()) {
                if (b->toolTip() == T(QStringLiteral("과목 추가")))
                    plus = b;
            }
            QVERIFY(plus);
            const auto watch = fkit::onModal(
                [name](QDialog* box) {
                    box->findChild<QLineEdit*>()->setText(QStringLiteral("  ") + name + QStringLiteral(" "));
                    fkit::button(box, T(QStringLiteral("확인")))->click();
                },
                d);
            QTest::mouseClick(plus, Qt::LeftButton);
            auto* subject = named<QComboBox>(d, "subjectCombo");
            QCOMPARE(subject->currentData().toString(), name);
            int same = 0;
            for (int i = 0; i < subject->count(); ++i)
                same += subject->itemData(i).toString() == name;
            QCOMPARE(same, 1);
        });
        QVERIFY(s.settings.subjects.contains(name));
        QCOMPARE(queued(s, QStringLiteral("settings")) > 0, settingsSaved);
        s.settings.subjects = before;
    }

    // The session ending while the form is open: the save stores nothing in the next
    // session and the form closes.
    void sessionEndsWhileOpen()
    {
        Item it;
        it.id = QStringLiteral("other");
        it.ocr = QStringLiteral("있음");
        const bool saved = runForm(it, true, {{IMG, fkit::pageJpeg()}}, [](QDialog* d) {
            Store::I().dropSession();
            openStore(Store::I(), 3);
            click(d, T(QStringLiteral("저장")));
            QVERIFY(!d->isVisible());
        });
        QVERIFY(!saved);
        QVERIFY(!Store::I().item(QStringLiteral("other")));
        QVERIFY(Store::I().readBlob(QStringLiteral("other"), IMG).isEmpty());
        Store::I().settings.subjects = {QStringLiteral("국어"), QStringLiteral("수학")};
    }

    void reedit_data()
    {
        QTest::addColumn<bool>("typed");
        QTest::newRow("text as stored: read again") << false;
        QTest::newRow("text the user wrote: kept") << true;
    }

    // Editing the question photo again replaces its bytes; the text is read again
    // unless the user wrote it.
    void reedit()
    {
        QFETCH(bool, typed);
        Item it = storedItem(QStringLiteral("re"));
        // Bytes after the picture's end tell the stored file from any new encoding.
        const QByteArray before = fkit::pageJpeg(400, 300) + "stored";
        Store::I().saveItem(it, false, {{IMG, before}});
        Store::I().queue.clear();
        it = *Store::I().item(QStringLiteral("re"));
        QVERIFY(runForm(it, false, {}, [typed](QDialog* d) {
            auto* text = named<QPlainTextEdit>(d, "ocrEdit");
            if (typed) {
                text->moveCursor(QTextCursor::End);
                fkit::typeText(text, QStringLiteral(" 덧붙임"));
            }
            const auto watch = fkit::onModal(
                [](QDialog* editor) {
                    QAbstractButton* done = fkit::button(editor, T(QStringLiteral("완료")));
                    QVERIFY(done);
                    done->click();
                },
                d);
            click(d, T(QStringLiteral("사진 다시 편집")));
            auto* button = named<QPushButton>(d, "ocrButton");
            if (typed) {
                QTest::qWait(200);
                QVERIFY(button->isEnabled());
                QCOMPARE(text->toPlainText(), QStringLiteral("저장된 글자 덧붙임"));
            } else {
                QVERIFY(!button->isEnabled());
                QTRY_VERIFY_WITH_TIMEOUT(button->isEnabled(), 15000);
                QVERIFY(text->toPlainText().contains(QStringLiteral("함수")));
            }
            click(d, T(QStringLiteral("저장")));
        }));
        const QByteArray after = Store::I().readBlob(QStringLiteral("re"), IMG);
        QVERIFY(!after.isEmpty());
        QVERIFY(after != before);
        QVERIFY(!Store::I().readBlob(QStringLiteral("re"), QStringLiteral("thumb")).isEmpty());
    }
};

VEMRA_TEST_WIDGETS_MAIN(TestForm)
#include "test_form.moc"
