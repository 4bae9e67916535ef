// The transfer load served by h2o's library on its own event loop (libh2o-evloop)
// and nothing else: one h2o context and loop per thread, each with its own
// listening socket, one handler on the load path, and the shared load lookup.
#define H2O_USE_LIBUV 0
#include <h2o.h>
#include <h2o/socket/evloop.h>

#include <cstdint>
#include <cstdio>
#include <thread>
#include <vector>

#include "bench/http_library/load_lookup.h"

namespace {

thread_local bench::LoadLookup* threadLookup = nullptr;

const char* Reason(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 400:
            return "Bad Request";
        case 404:
            return "Not Found";
        default:
            return "Internal Server Error";
    }
}

int OnRequest(h2o_handler_t*, h2o_req_t* req) {
    if (!h2o_memis(req->method.base, req->method.len, H2O_STRLIT("POST"))) {
        return -1;  // no other handler: h2o answers 404
    }
    bench::LoadAnswer answer =
        threadLookup->Answer(std::string_view(req->entity.base, req->entity.len));
    req->res.status = answer.status;
    req->res.reason = Reason(answer.status);
    h2o_add_header(&req->pool, &req->res.headers, H2O_TOKEN_CONTENT_TYPE, nullptr,
                   bench::kTextType.data(), bench::kTextType.size());
    h2o_add_header(&req->pool, &req->res.headers, H2O_TOKEN_CACHE_CONTROL, nullptr,
                   H2O_STRLIT("no-store"));
    h2o_send_inline(req, answer.body.data(), answer.body.size());
    return 0;
}

void OnAccept(h2o_socket_t* listener, const char* error) {
    if (error != nullptr) {
        return;
    }
    h2o_socket_t* socket = h2o_evloop_socket_accept(listener);
    if (socket != nullptr) {
        h2o_accept(static_cast<h2o_accept_ctx_t*>(listener->data), socket);
    }
}

void Loop(h2o_globalconf_t& config, const bench::BenchOptions& options) {
    bench::LoadLookup lookup(options.db, options.mmapBytes);
    threadLookup = &lookup;
    h2o_context_t context;
    h2o_context_init(&context, h2o_evloop_create(), &config);
    h2o_accept_ctx_t accept{};
    accept.ctx = &context;
    accept.hosts = config.hosts;
    h2o_socket_t* listener = h2o_evloop_socket_create(context.loop, bench::ListenSocket(options),
                                                      H2O_SOCKET_FLAG_DONT_READ);
    listener->data = &accept;
    h2o_socket_read_start(listener, OnAccept);
    // A run ends early on an interrupted wait (a signal, a debugger attaching);
    // the loop simply goes on.
    for (;;) {
        h2o_evloop_run(context.loop, INT32_MAX);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const bench::BenchOptions options = bench::ParseOptions(argc, argv);
    h2o_globalconf_t config;
    h2o_config_init(&config);
    config.max_request_entity_size = bench::kMaxBodyBytes;
    h2o_hostconf_t* host =
        h2o_config_register_host(&config, h2o_iovec_init(H2O_STRLIT("default")), 65535);
    h2o_pathconf_t* path = h2o_config_register_path(host, bench::kLoadPath.data(), 0);
    h2o_handler_t* handler = h2o_create_handler(path, sizeof(h2o_handler_t));
    handler->on_req = OnRequest;

    bench::RunLoops(options, "h2o", [&config, &options] { Loop(config, options); });
}
