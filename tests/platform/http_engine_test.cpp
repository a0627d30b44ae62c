#include "platform/http_engine.h"
#include "shared/errors.h"
#include "support/fake_service.h"
#include "support/task_runner.h"

#include <gtest/gtest.h>

namespace {

HttpRequest get(const QUrl& url) {
    HttpRequest request;
    request.url = url;
    return request;
}

TEST(HttpEngine, ReturnsStatusHeadersAndBody) {
    FakeService service;
    FakeResponse answer = FakeResponse::text(200, "hello");
    answer.headers.emplace_back("X-Trace", "abc");
    service.on("GET", "/ping", answer);
    const HttpResponse response =
        runTask(httpSend(get(service.origin().resolved(QUrl("/ping"))), {}));
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, "hello");
    EXPECT_EQ(response.header("x-trace").value_or(""), "abc");
}

} // namespace
