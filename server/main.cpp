// vemra-server: the local web service that the program synchronises with.
#include <httplib.h>

#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <sys/stat.h>
#include <thread>

#include "server/options.h"
#include "server/service.h"

int main(int argc, char** argv)
{
    // Everything the service creates (database, key, photos, mails) is its user's alone.
    ::umask(077);
    Options opts;
    std::string message;
    int exitCode = 0;
    if (!parseOptions(argc, argv, opts, message, exitCode)) {
        std::fputs(message.c_str(), exitCode == 0 ? stdout : stderr);
        return exitCode;
    }

    // Termination signals go to one thread that stops the server in order; every other
    // thread (the request pool) inherits the blocked mask.
    std::signal(SIGPIPE, SIG_IGN);
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    Service service(opts);
    std::string error;
    if (!service.init(error)) {
        std::fprintf(stderr, "vemra-server: %s\n", error.c_str());
        return 1;
    }
    httplib::Server server;
    service.install(server);
    int port = opts.port;
    if (port == 0)
        port = server.bind_to_any_port(opts.host);
    else if (!server.bind_to_port(opts.host, port))
        port = -1;
    if (port <= 0) {
        std::fprintf(stderr, "vemra-server: cannot listen on %s:%d\n", opts.host.c_str(), opts.port);
        return 3;
    }
    service.setPort(port);

    std::thread([&server, stopSignals] {
        int sig = 0;
        sigwait(&stopSignals, &sig);
        server.stop();
    }).detach();

    std::printf("%d\n", port);
    std::fflush(stdout);
    std::fprintf(stderr, "vemra-server: listening on http://%s:%d/ (data %s, outbox %s)%s\n", opts.host.c_str(), port,
                 opts.dataDir.c_str(), opts.outboxDir.c_str(), opts.testMode ? " in test mode" : "");
    return server.listen_after_bind() ? 0 : 1;
}
