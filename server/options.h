#pragma once

#include <cstdint>
#include <string>

// Everything the service is told on its command line; the defaults match the program's
// build settings so that a local build finds its service without further flags.
struct Options
{
    std::string host = "127.0.0.1";
    int port = 0;                  // set from the build default before parsing
    std::string dataDir;           // database, photos, signing key
    std::string outboxDir;         // mails as files; default <data>/outbox
    std::string publicBase;        // base of mail links, ending in "/"; default from host and port
    int64_t quotaMb = 500;         // photo storage per account
    int rememberDays = 30;         // lifetime of a remembered session
    bool allowRegister = true;
    std::string googleClientId;
    std::string googleClientSecret;
    int64_t maxUploadMb = 32;      // largest accepted request body
    int resendSeconds = 60;        // least time between two verification mails to one address
    bool testMode = false;         // control endpoint, cheap password hashing, preset Google identity
};

// Parses argv into opts. On a bad flag or --help returns false with the text to print
// in message (usage for --help, an error otherwise) and exitCode set.
bool parseOptions(int argc, char** argv, Options& opts, std::string& message, int& exitCode);

// The folder used when --data is not given: $XDG_DATA_HOME/vemra-server, else
// ~/.local/share/vemra-server.
std::string defaultDataDir();
