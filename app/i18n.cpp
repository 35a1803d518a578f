/*
 * Keeps the current language code and its dictionary in two file-wide variables and looks
 * interface texts up in them. init() picks the code from the stored setting or the system
 * languages, while setLang() takes one as given; both then rebuild the dictionary with load() and
 * load the Qt translations for that code. T() goes through tr(), which falls back to the Korean
 * key itself, so a missing translation still shows readable text. Texts fetched before a language
 * change stay as they were until the caller asks for them again.
 */
#include "app/i18n.h"

#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QSettings>

#include "app/qtlang.h"

namespace {

// Korean together with the empty g_dict makes tr() return its argument until init() or setLang()
// has run.
QString g_code = QStringLiteral("ko");
QHash<QString, QString> g_dict;

using Pairs = QList<QPair<QString, QString>>;

// Texts the tables lack. Languages without pairs of their own get the English ones.
const QMap<QString, Pairs>& builtIn()
{
    static const QMap<QString, Pairs> pairs = [] {
        QMap<QString, Pairs> m;
        m.insert(QStringLiteral("en"), {
            {QStringLiteral("동기화됨"), QStringLiteral("Synced")},
            {QStringLiteral("동기화 중…"), QStringLiteral("Syncing…")},
            {QStringLiteral("오프라인"), QStringLiteral("Offline")},
            {QStringLiteral("변경 {n}개 대기 중"), QStringLiteral("{n} changes waiting")},
            {QStringLiteral("지금 동기화"), QStringLiteral("Sync now")},
            {QStringLiteral("오프라인이에요 · 인터넷이 연결되면 자동으로 올려요"),
             QStringLiteral("You're offline · changes upload automatically when you're back online")},
            {QStringLiteral("동기화하지 못했어요: {e}"), QStringLiteral("Couldn't sync: {e}")},
            {QStringLiteral("브라우저에서 Google 로그인을 마쳐 주세요…"),
             QStringLiteral("Finish signing in with Google in your browser…")},
            {QStringLiteral("로그인을 마쳤어요. 이 창을 닫고 Vemra로 돌아가세요."),
             QStringLiteral("Signed in. You can close this window and return to Vemra.")},
            {QStringLiteral("폴더 열기"), QStringLiteral("Open folder")},
            {QStringLiteral("다른 이름으로 저장"), QStringLiteral("Save as")},
            {QStringLiteral("글자 인식 엔진(Windows OCR)을 쓸 수 없어요. Windows 설정 > 언어에서 한국어를 추가하세요."),
             QStringLiteral("Windows OCR is not available. Add Korean in Windows Settings > Language.")},
            {QStringLiteral("사진을 불러오는 중…"), QStringLiteral("Loading photos…")},
            {QStringLiteral("이 사진은 아직 내려받지 못했어요 (오프라인)"),
             QStringLiteral("This photo hasn't been downloaded yet (offline)")},
            {QStringLiteral("카메라를 찾을 수 없어요"), QStringLiteral("No camera found")},
            {QStringLiteral("열기"), QStringLiteral("Open")},
            {QStringLiteral("끝내기"), QStringLiteral("Quit")},
            {QStringLiteral("Vemra를 열어 둔 채 알림 영역에서 계속 실행해요."),
             QStringLiteral("Vemra keeps running in the notification area.")},
        });
        m.insert(QStringLiteral("ja"), {
            {QStringLiteral("동기화됨"), QStringLiteral("同期済み")},
            {QStringLiteral("동기화 중…"), QStringLiteral("同期中…")},
            {QStringLiteral("오프라인"), QStringLiteral("オフライン")},
            {QStringLiteral("변경 {n}개 대기 중"), QStringLiteral("{n}件の変更が待機中")},
            {QStringLiteral("지금 동기화"), QStringLiteral("今すぐ同期")},
        });
        m.insert(QStringLiteral("zh-CN"), {
            {QStringLiteral("동기화됨"), QStringLiteral("已同步")},
            {QStringLiteral("동기화 중…"), QStringLiteral("同步中…")},
            {QStringLiteral("오프라인"), QStringLiteral("离线")},
            {QStringLiteral("변경 {n}개 대기 중"), QStringLiteral("{n} 项更改待上传")},
            {QStringLiteral("지금 동기화"), QStringLiteral("立即同步")},
        });
        m.insert(QStringLiteral("zh-TW"), {
            {QStringLiteral("동기화됨"), QStringLiteral("已同步")},
            {QStringLiteral("동기화 중…"), QStringLiteral("同步中…")},
            {QStringLiteral("오프라인"), QStringLiteral("離線")},
            {QStringLiteral("변경 {n}개 대기 중"), QStringLiteral("{n} 項變更待上傳")},
            {QStringLiteral("지금 동기화"), QStringLiteral("立即同步")},
        });
        return m;
    }();
    return pairs;
}

// Rebuilds g_dict for g_code, which must therefore be set first. The resource file goes in before
// the built-in pairs, and these fill only the keys still absent, so the file wins.
void load()
{
    // Without this, keys the new language lacks would keep the previous language's text. For
    // Korean the empty dictionary is already the final result.
    g_dict.clear();
    if (g_code == QLatin1String("ko"))
        return;

    QFile f(QStringLiteral(":/lang/") + g_code + QStringLiteral(".json"));
    if (f.open(QIODevice::ReadOnly)) {
        // Text that isn't valid JSON, or whose top level isn't an object, gives an empty object,
        // so the loop adds nothing and the built-in pairs still apply.
        const QJsonObject obj = QJsonDocument::fromJson(f.readAll()).object();
        for (auto it = obj.begin(); it != obj.end(); ++it) {
            // A value that isn't a string also becomes empty here. Skipping empties leaves the key
            // to the built-in pairs or to the Korean text.
            const QString v = it.value().toString();
            if (!v.isEmpty())
                g_dict.insert(it.key(), v);
        }
    }

    const auto& all = builtIn();
    // The fallback works by language, not by text: "es" has no entry and takes the English pairs,
    // while "ja" uses its own five. Subscripting a const QMap returns a copy, which the const
    // reference keeps alive for the loop.
    const Pairs& pairs = all.contains(g_code) ? all[g_code] : all[QStringLiteral("en")];
    for (const auto& p : pairs) {
        if (!g_dict.contains(p.first))
            g_dict.insert(p.first, p.second);
    }
}

} // namespace

// The order here is also the order of the language menu. Each code is used as it stands in the
// resource path of load(), so its case must agree with the file name.
const QList<I18n::Lang>& I18n::langs()
{
    static const QList<Lang> list = {
        {QStringLiteral("ko"), QStringLiteral("한국어")},
        {QStringLiteral("en"), QStringLiteral("English")},
        {QStringLiteral("ja"), QStringLiteral("日本語")},
        {QStringLiteral("zh-CN"), QStringLiteral("简体中文")},
        {QStringLiteral("zh-TW"), QStringLiteral("繁體中文")},
        {QStringLiteral("es"), QStringLiteral("Español")},
        {QStringLiteral("fr"), QStringLiteral("Français")},
        {QStringLiteral("de"), QStringLiteral("Deutsch")},
        {QStringLiteral("pt"), QStringLiteral("Português")},
        {QStringLiteral("it"), QStringLiteral("Italiano")},
        {QStringLiteral("ru"), QStringLiteral("Русский")},
        {QStringLiteral("uk"), QStringLiteral("Українська")},
        {QStringLiteral("pl"), QStringLiteral("Polski")},
        {QStringLiteral("nl"), QStringLiteral("Nederlands")},
        {QStringLiteral("tr"), QStringLiteral("Türkçe")},
        {QStringLiteral("vi"), QStringLiteral("Tiếng Việt")},
        {QStringLiteral("th"), QStringLiteral("ไทย")},
        {QStringLiteral("id"), QStringLiteral("Bahasa Indonesia")},
        {QStringLiteral("ms"), QStringLiteral("Bahasa Melayu")},
        {QStringLiteral("hi"), QStringLiteral("हिन्दी")},
        {QStringLiteral("ar"), QStringLiteral("العربية")},
    };
    return list;
}

// Compares exactly, case included; an unlisted code comes back unchanged, so the result can still
// be shown.
QString I18n::name(const QString& code)
{
    for (const auto& l : langs()) {
        if (l.first == code)
            return l.second;
    }
    return code;
}

// Maps a language tag to a code of langs(), or to an empty string when none fits. A full match
// ignoring case comes first, then the Chinese rules, then the first subtag alone: "pt_BR" becomes
// "pt-br", equals no entry, and ends as "pt".
QString I18n::match(const QString& tag)
{
    const QString t = tag.trimmed().toLower().replace(QLatin1Char('_'), QLatin1Char('-'));
    if (t.isEmpty())
        return {};
    for (const auto& l : langs()) {
        if (l.first.toLower() == t)
            return l.first;
    }
    const QStringList sub = t.split(QLatin1Char('-'));
    const QString& first = sub.first();
    // Chinese is listed only with a region, so a bare "zh" would find nothing in the loop below.
    // "zh-Hant-HK" gives "zh-TW"; "zh" and "zh-Hans-SG" give "zh-CN".
    if (first == QLatin1String("zh")) {
        for (const QString& s : sub) {
            if (s == QLatin1String("hant") || s == QLatin1String("tw") || s == QLatin1String("hk")
                || s == QLatin1String("mo"))
                return QStringLiteral("zh-TW");
        }
        return QStringLiteral("zh-CN");
    }
    // The former ISO 639 code for Indonesian.
    if (first == QLatin1String("in"))
        return QStringLiteral("id");
    for (const auto& l : langs()) {
        if (l.first == first)
            return l.first;
    }
    return {};
}

// The stored value passes through match() too, so one that fits no entry is ignored. With nothing
// stored and the list "sv-SE", "de-AT", the first gives nothing and the second gives "de".
QString I18n::choose(const QString& stored, const QStringList& uiLanguages)
{
    QString c = match(stored);
    if (!c.isEmpty())
        return c;
    for (const QString& l : uiLanguages) {
        c = match(l);
        if (!c.isEmpty())
            return c;
    }
    return QStringLiteral("en");
}

void I18n::init()
{
    // QSettings() finds its storage by the organization and application names, so both must be set
    // before this. A missing key gives an empty string, which leaves the choice to the system
    // languages.
    const QString stored = QSettings().value(QStringLiteral("lang")).toString();
    QStringList ui;
    for (const QString& l : QLocale::system().uiLanguages())
        ui << QString(l).replace(QLatin1Char('_'), QLatin1Char('-'));
    g_code = choose(stored, ui);
    load();
    loadQtTranslations(g_code);
}

// Expects a code from langs(), because it is stored and loaded as given, without match().
void I18n::setLang(const QString& code)
{
    QSettings().setValue(QStringLiteral("lang"), code);
    g_code = code;
    load();
    loadQtTranslations(code);
}

QString I18n::code()
{
    return g_code;
}

// Arabic is the one right-to-left language in langs(); another one added there must be added here.
bool I18n::rtl()
{
    return g_code == QLatin1String("ar");
}

QString I18n::tr(const QString& text)
{
    const auto it = g_dict.constFind(text);
    return it == g_dict.constEnd() ? text : it.value();
}

QString T(const QString& text)
{
    return I18n::tr(text);
}

// Replaces each {key} in ascending key order, working on the text already changed, so a value that
// contains a later placeholder is expanded as well. With n = 3, "{n} changes waiting" becomes "3
// changes waiting". A placeholder without a value stays in the text.
QString T(const QString& text, const QMap<QString, QVariant>& values)
{
    QString s = I18n::tr(text);
    for (auto it = values.begin(); it != values.end(); ++it)
        s.replace(QLatin1Char('{') + it.key() + QLatin1Char('}'), it.value().toString());
    return s;
}
