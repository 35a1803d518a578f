#pragma once

#include <QByteArray>
#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QProcess;
class QTimer;

// Text recognition. One helper process (our own program on Linux, a PowerShell
// script on Windows) reads prepared images; jobs run one after another, each as a
// short sequence of passes, and report through callbacks on the GUI thread.
class Ocr : public QObject
{
    Q_OBJECT

public:
    struct Result
    {
        QString text;
        int score = 0;
        // The engine could not be used at all (missing, crashed, hung): callers that
        // work through many photos stop instead of trying the rest.
        bool noEngine = false;
    };

    struct Pass
    {
        QString text;
        double score = 0;
        int chars = 0;   // meaningful characters of the text
        double medH = 0; // median line height, in pixels of the image read
    };

    using Progress = std::function<void(const QString&)>;
    using Done = std::function<void(const Result&, const QString&)>;
    using PassDone = std::function<void(const Pass&, const QString&)>;

    struct Job
    {
        QImage img;
        Progress progress;
        Done done;
    };

    static Ocr* I();
    // Ends the helper and deletes the instance, while the application still exists.
    static void release();

    // The program uses I(); tests make instances of their own.
    Ocr();
    ~Ocr() override;

    void start();
    void pass(const QImage& image, PassDone callback);
    void read(const QImage& image, Progress progress, Done done);
    void next();
    void fail(const QString& message);

    // Ends the helper: an empty line, a bounded wait, then a kill. Also empties the
    // folder of pass images. Runs when the application quits.
    void shutdown();

    // The helper program and its arguments; by default the one beside our executable.
    void setHelper(const QString& program, const QStringList& args = {});
    // How long one request (or the start-up) may go unanswered before the helper is
    // stopped and the waiting jobs fail.
    void setPassLimit(int ms);
    // The private folder that holds the pass images.
    QString folder() const { return dir; }

    static QString engineText();
    static double metric(const Pass& p);

    // Text assembly and clean-up (pure).
    static Pass parse(const QJsonObject& reply);
    static QString fixChoices(const QString& text);
    static QString fixMath(const QString& text);
    static QString tidy(const QString& text);
    static QString fold(QString text);

    // Guesses from recognised text (pure but for the translation of names).
    static QString guessTitle(const QString& text);
    static QString guessSubject(const QString& text, const QStringList& subjects);
    // From the signed-in user's subject list in the store.
    static QString guessSubject(const QString& text);

private:
    void onOutput();
    // One pass of an image that prepare() makes on a worker thread.
    void passOf(std::function<QImage()> prepare, PassDone callback);
    void onExit(QProcess* p);
    void onError(QProcess* p);
    void dropHelper();
    void expect(std::function<void(const QJsonObject&)> handler);
    void timedOut();
    void clearFolder();
    bool folderSafe();

    struct St;
    void afterFirst(const std::shared_ptr<St>& st, const Pass& p, const QString& err);
    void trials(const std::shared_ptr<St>& st);
    void sizeStep(const std::shared_ptr<St>& st);
    void finish(const Pass& p, const QString& err);

    QProcess* proc = nullptr;
    bool ready = false;
    bool busy = false;
    int maxSide = 2600;
    QByteArray outBuf;
    QList<Job> queue;
    Job cur;
    std::function<void(const QJsonObject&)> onReply;
    QString dir;

    QString program;
    QStringList args;
    QTimer* limit = nullptr;
    bool dirOk = false;
    int gen = 0; // bumped by fail(), so a pass can tell its job was ended meanwhile
};
