// The transfer load served by libevent's evhttp and nothing else: one event
// base and evhttp per thread, each with its own listening socket, one callback
// on the load path, and the shared load lookup.
#include <event2/buffer.h>
#include <event2/event.h>
#include <event2/http.h>
#include <event2/keyvalq_struct.h>

#include <cstdio>
#include <thread>
#include <vector>

#include "bench/http_library/load_lookup.h"

namespace {

void OnLoad(evhttp_request* request, void* arg) {
    auto& lookup = *static_cast<bench::LoadLookup*>(arg);
    evbuffer* output = evhttp_request_get_output_buffer(request);
    evkeyvalq* headers = evhttp_request_get_output_headers(request);
    evhttp_add_header(headers, "Content-Type", bench::kTextType.data());
    if (evhttp_request_get_command(request) != EVHTTP_REQ_POST) {
        evbuffer_add(output, "Error: Not Found", 16);
        evhttp_send_reply(request, 404, "Not Found", output);
        return;
    }
    evbuffer* input = evhttp_request_get_input_buffer(request);
    const std::size_t length = evbuffer_get_length(input);
    const char* body = reinterpret_cast<const char*>(evbuffer_pullup(input, -1));
    const bench::LoadAnswer answer = lookup.Answer(std::string_view(body, body ? length : 0));
    evhttp_add_header(headers, "Cache-Control", "no-store");
    evbuffer_add(output, answer.body.data(), answer.body.size());
    evhttp_send_reply(request, answer.status, answer.status == 200 ? "OK" : "Failed", output);
}

void Loop(const bench::BenchOptions& options) {
    bench::LoadLookup lookup(options.db, options.mmapBytes);
    event_base* base = event_base_new();
    evhttp* http = evhttp_new(base);
    evhttp_set_max_body_size(http, bench::kMaxBodyBytes);
    evhttp_set_timeout(http, 30);
    evhttp_set_cb(http, bench::kLoadPath.data(), OnLoad, &lookup);
    if (evhttp_accept_socket(http, bench::ListenSocket(options)) != 0) {
        std::fprintf(stderr, "evhttp cannot take the listening socket\n");
        return;
    }
    event_base_dispatch(base);
    evhttp_free(http);
    event_base_free(base);
}

}  // namespace

int main(int argc, char** argv) {
    const bench::BenchOptions options = bench::ParseOptions(argc, argv);
    bench::RunLoops(options, "evhttp", [&options] { Loop(options); });
}
