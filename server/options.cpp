/*
 * Fills an Options value in three steps: build settings first, then the arguments from left to
 * right, then defaults derived from whatever is still empty. Flags that take a value sit in a map
 * from name to a function that checks the text, stores it and reports whether it was acceptable,
 * so one loop serves both "--flag value" and "--flag=value". Nothing is printed here: a false
 * return hands the text and the exit code to the caller. A repeated flag overwrites the earlier
 * one.
 */
#include "server/options.h"

#include <cstdlib>
#include <functional>
#include <map>

#include "buildconfig.h"

namespace {

// parseOptions() fills in %PORT% when it handles --help. The mark must stay in the text, because
// replace() throws std::out_of_range when find() comes back empty-handed.
const char* const USAGE =
    "usage: vemra-server [options]\n"
    "  --port N             port to listen on; 0 picks a free one (default %PORT%)\n"
    "  --host ADDR          address to listen on (default 127.0.0.1)\n"
    "  --data DIR           data folder (default $XDG_DATA_HOME/vemra-server)\n"
    "  --outbox DIR         folder the mails are written to (default DATA/outbox)\n"
    "  --public-base URL    base address of the links in mails (default http://HOST:PORT/)\n"
    "  --quota-mb N         photo storage per account in MB (default 500)\n"
    "  --remember-days N    lifetime of a remembered session in days (default 30)\n"
    "  --allow-register B   true or false: whether new accounts may be made (default true)\n"
    "  --google-client-id S       OAuth client id accepted by the Google stand-in\n"
    "  --google-client-secret S   its secret\n"
    "  --max-upload-mb N    largest request body in MB (default 32)\n"
    "  --resend-seconds N   least time between verification mails to one address (default 60)\n"
    "  --test-mode          control endpoint for tests, cheap password hashing\n"
    "The port actually used is printed alone on the first line of the output.\n";

// Leaves out untouched unless the whole text is a number within lo..hi. strtoll stops at the first
// foreign character, so "80x" leaves end on 'x' and is refused. Overflow needs no errno check:
// strtoll then returns the limit of long long, which lies outside the ranges used here.
bool toInt(const std::string& s, int64_t lo, int64_t hi, int64_t& out)
{
    if (s.empty())
        return false;
    char* end = nullptr;
    const long long v = std::strtoll(s.c_str(), &end, 10);
    if (*end != '\0' || v < lo || v > hi)
        return false;
    out = v;
    return true;
}

} // namespace

std::string defaultDataDir()
{
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored, as the XDG base directory specification asks.
    if (xdg && *xdg == '/')
        return std::string(xdg) + "/vemra-server";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.local/share/vemra-server";
}

bool parseOptions(int argc, char** argv, Options& o, std::string& message, int& exitCode)
{
    o.port = VEMRA_LOCAL_PORT;
    o.googleClientId = VEMRA_GOOGLE_CLIENT_ID;
    o.googleClientSecret = VEMRA_GOOGLE_CLIENT_SECRET;

    // The checker outlives this call, so it copies lo, hi and assign; the assign lambdas in turn
    // refer to o, which outlives the map.
    auto number = [](int64_t lo, int64_t hi, auto assign) {
        return [=](const std::string& v) {
            int64_t n = 0;
            if (!toInt(v, lo, hi, n))
                return false;
            assign(n);
            return true;
        };
    };
    auto text = [](std::string& field) {
        return [&field](const std::string& v) {
            field = v;
            // The empty string is stored too, but the false result ends parsing, so "--host=" is
            // an error and not a way back to the default.
            return !v.empty();
        };
    };
    const std::map<std::string, std::function<bool(const std::string&)>> valued = {
        {"--port", number(0, 65535, [&](int64_t n) { o.port = int(n); })},
        {"--host", text(o.host)},
        {"--data", text(o.dataDir)},
        {"--outbox", text(o.outboxDir)},
        {"--public-base", text(o.publicBase)},
        {"--quota-mb", number(0, 1 << 20, [&](int64_t n) { o.quotaMb = n; })},
        {"--remember-days", number(1, 3650, [&](int64_t n) { o.rememberDays = int(n); })},
        {"--allow-register",
         [&](const std::string& v) {
             if (v != "true" && v != "false")
                 return false;
             o.allowRegister = v == "true";
             return true;
         }},
        {"--google-client-id", text(o.googleClientId)},
        {"--google-client-secret", text(o.googleClientSecret)},
        {"--max-upload-mb", number(1, 1024, [&](int64_t n) { o.maxUploadMb = n; })},
        {"--resend-seconds", number(0, 86400, [&](int64_t n) { o.resendSeconds = int(n); })},
    };

    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            message = USAGE;
            message.replace(message.find("%PORT%"), 6, std::to_string(VEMRA_LOCAL_PORT));
            exitCode = 0;
            return false;
        }
        // Compared whole because it takes no value: "--test-mode=1" goes on to the map and is
        // refused as unknown.
        if (arg == "--test-mode") {
            o.testMode = true;
            continue;
        }
        std::string value;
        bool hasValue = false;
        // Split at the first '=', so a value may itself contain one.
        if (const auto eq = arg.find('='); eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg.resize(eq);
            hasValue = true;
        }
        const auto it = valued.find(arg);
        if (it == valued.end()) {
            message = "unknown option " + arg + "\n" + "try --help\n";
            exitCode = 2;
            return false;
        }
        if (!hasValue) {
            if (i + 1 >= argc) {
                message = arg + " needs a value\n";
                exitCode = 2;
                return false;
            }
            value = argv[++i];
        }
        if (!it->second(value)) {
            message = "bad value for " + arg + ": " + value + "\n";
            exitCode = 2;
            return false;
        }
    }
    // The order matters: the outbox default builds on the final data folder, so "--data /d" alone
    // gives "/d/outbox".
    if (o.dataDir.empty())
        o.dataDir = defaultDataDir();
    if (o.outboxDir.empty())
        o.outboxDir = o.dataDir + "/outbox";
    // Links are made by appending to this base, hence the closing slash. An empty base stays empty
    // here, as the port in use may not be known yet; Service::setPort() fills it in.
    if (!o.publicBase.empty() && o.publicBase.back() != '/')
        o.publicBase += '/';
    return true;
}
