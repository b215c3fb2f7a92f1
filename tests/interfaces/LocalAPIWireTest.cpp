// The local HTTP interface's wire rules on bytes alone: framing limits, the
// request parse, the early screen of a header block, routes and replies.
#include "session/LocalAPI.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

QByteArray head(const QByteArray& lines)
{
    return lines + "\r\n\r\n";
}

LocalAPI::Request request(const QByteArray& bytes)
{
    return *LocalAPI::Request::head(bytes);
}

} // namespace

TEST(LocalAPIWire, FramingRefusesWhatCanNeverBeARequest)
{
    const QByteArray filler(16384 - 20, 'a');
    const QList<std::tuple<const char*, QByteArray, std::optional<int>>> cases{
        {"incomplete, small", "GET /health HTTP/1.1\r\nHost: x", std::nullopt},
        {"no header end past the limit", QByteArray(16385, 'a'), 431},
        {"header block of exactly the limit", QByteArray(16384, 'a') + "\r\n\r\n", std::nullopt},
        {"header block one byte over", QByteArray(16385, 'a') + "\r\n\r\n", 431},
        {"not UTF-8", head("GET /h\xff HTTP/1.1"), 400},
        {"single line", head("GET /health HTTP/1.1"), std::nullopt},
        {"plus sign", head("POST /t HTTP/1.1\r\nContent-Length: +12"), std::nullopt},
        {"negative", head("POST /t HTTP/1.1\r\nContent-Length: -1"), 400},
        {"empty", head("POST /t HTTP/1.1\r\nContent-Length:  "), 400},
        {"not a number", head("POST /t HTTP/1.1\r\nContent-Length: 12abc"), 400},
        {"the largest body", head("POST /t HTTP/1.1\r\nContent-Length: 314572800"), std::nullopt},
        {"one byte more", head("POST /t HTTP/1.1\r\ncontent-LENGTH: 314572801"), 413},
        {"overflowing digits", head("POST /t HTTP/1.1\r\nContent-Length: 99999999999999999999999"), 413},
        {"every length line is examined", head("POST /t HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: x"), 400},
    };
    for (const auto& [name, bytes, status] : cases)
        EXPECT_EQ(LocalAPI::framing(bytes), status) << name;
}

TEST(LocalAPIWire, ParsesTheHeaderBlockAndTheDeclaredLength)
{
    const QByteArray bytes = "post /transcribe?x=1 HTTP/1.1\r\nX-Thing:  one \r\nx-thing:\ttwo\t\r\nno colon here\r\n"
                             "Content-Length: +5\r\nContent-Length: 3\r\n\r\nabcdef";
    const auto parsed = LocalAPI::Request::head(bytes);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->method, QString("POST"));
    EXPECT_EQ(parsed->path, QString("/transcribe?x=1"));
    EXPECT_EQ(parsed->headers.value("x-thing"), QString("two"));
    EXPECT_EQ(parsed->repeated, (QStringList{"x-thing", "content-length"}));
    // The later length sizes the body, which starts right after the blank line.
    EXPECT_EQ(parsed->contentLength(), 3);
    EXPECT_EQ(bytes.mid(*LocalAPI::Request::bodyStart(bytes)), QByteArray("abcdef"));

    EXPECT_FALSE(LocalAPI::Request::head("POST /t HTTP/1.1\r\nContent-Length: 4\r\n"));
    // Chunked bodies without a length count as empty, and so does a negative length.
    EXPECT_EQ(LocalAPI::Request::head(head("POST /t HTTP/1.1\r\nTransfer-Encoding: chunked"))->contentLength(), 0);
    EXPECT_EQ(LocalAPI::Request::head(head("POST /t HTTP/1.1\r\nContent-Length: -4"))->contentLength(), 0);
    // A request line of one word is never a request.
    EXPECT_TRUE(LocalAPI::Request::head(head("GET"))->method.isEmpty());
}

TEST(LocalAPIWire, ScreensTheHeaderBlockBeforeAnyBody)
{
    const QString token = "s3cret";
    const auto allowed = [] { return true; };
    const auto off = [] { return false; };
    const QList<std::tuple<const char*, QByteArray, std::function<bool()>, std::optional<int>>> cases{
        {"health without a token", head("GET /health HTTP/1.1\r\nHost: 127.0.0.1:8756"), allowed, std::nullopt},
        {"health while switched off", head("GET /health HTTP/1.1"), off, std::nullopt},
        {"no token", head("GET /history HTTP/1.1\r\nHost: localhost:8756"), allowed, 401},
        {"bearer", head("GET /history HTTP/1.1\r\nAuthorization: Bearer s3cret"), allowed, std::nullopt},
        {"x-api-token", head("GET /history HTTP/1.1\r\nX-API-Token: s3cret"), allowed, std::nullopt},
        {"lower-case bearer is not a bearer",
         head("GET /history HTTP/1.1\r\nAuthorization: bearer s3cret"), allowed, 401},
        {"basic authorization, right x-api-token",
         head("GET /history HTTP/1.1\r\nAuthorization: Basic eDp5\r\nX-API-Token: s3cret"), allowed, std::nullopt},
        {"wrong token", head("GET /history HTTP/1.1\r\nX-API-Token: s3cre"), allowed, 401},
        {"right token, switched off", head("GET /history HTTP/1.1\r\nX-API-Token: s3cret"), off, 403},
        {"wrong token, switched off", head("GET /history HTTP/1.1\r\nX-API-Token: nope"), off, 401},
        {"unknown path without a token", head("GET /History HTTP/1.1"), allowed, 401},
        {"foreign host", head("GET /health HTTP/1.1\r\nHost: attacker.example:8756"), allowed, 403},
        {"host that only starts like ours", head("GET /health HTTP/1.1\r\nHost: localhost.evil:80"), allowed, 403},
        {"ipv6 loopback host", head("GET /history HTTP/1.1\r\nHost: [::1]:8756\r\nX-API-Token: s3cret"), allowed,
         std::nullopt},
        {"web page origin", head("POST /dictate HTTP/1.1\r\nOrigin: https://example.com\r\nX-API-Token: s3cret"),
         allowed, 403},
        {"opaque origin", head("POST /dictate HTTP/1.1\r\nOrigin: null\r\nX-API-Token: s3cret"), allowed, 403},
        {"loopback origin", head("POST /dictate HTTP/1.1\r\nOrigin: http://localhost:3000\r\nX-API-Token: s3cret"),
         allowed, std::nullopt},
        {"foreign host, then ours", head("GET /health HTTP/1.1\r\nHost: evil.example\r\nHost: 127.0.0.1"), allowed, 400},
        {"our host twice", head("GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\nhost: 127.0.0.1"), allowed, 400},
        {"host port out of range", head("GET /health HTTP/1.1\r\nHost: 127.0.0.1:65536"), allowed, 403},
        {"host port zero", head("GET /health HTTP/1.1\r\nHost: localhost:0"), allowed, 403},
        {"origin port out of range",
         head("POST /dictate HTTP/1.1\r\nOrigin: http://localhost:99999\r\nX-API-Token: s3cret"), allowed, 403},
        {"origin port with a sign", head("POST /dictate HTTP/1.1\r\nOrigin: http://[::1]:+80\r\nX-API-Token: s3cret"),
         allowed, 403},
        {"foreign origin, then ours",
         head("POST /dictate HTTP/1.1\r\nOrigin: https://evil.example\r\nOrigin: http://localhost\r\nX-API-Token: s3cret"),
         allowed, 403},
        {"malformed request line", head("GARBAGE\r\nX-API-Token: s3cret"), allowed, 400},
    };
    for (const auto& [name, bytes, isAllowed, status] : cases) {
        const auto reply = LocalAPI::screen(request(bytes), [&] { return token; }, isAllowed);
        EXPECT_EQ(reply ? std::optional(reply->status) : std::nullopt, status) << name;
    }
    // An empty token setting locks everything but the health check.
    const auto none = [] { return QString(); };
    EXPECT_EQ(LocalAPI::screen(request(head("GET /history HTTP/1.1\r\nX-API-Token: ")), none, allowed)->status, 401);
    EXPECT_EQ(LocalAPI::screen(request(head("GET /history HTTP/1.1\r\nAuthorization: Bearer ")), none, allowed)->status,
              401);
}

TEST(LocalAPIWire, RoutesByExactMethodAndPath)
{
    const QList<std::pair<QByteArray, LocalAPI::Route>> cases{
        {"get /health", LocalAPI::Route::health},         {"GET /history", LocalAPI::Route::history},
        {"POST /dictate", LocalAPI::Route::dictate},      {"POST /listen", LocalAPI::Route::listen},
        {"POST /transcribe", LocalAPI::Route::transcribe}, {"GET /History", LocalAPI::Route::notFound},
        {"GET /history?n=1", LocalAPI::Route::notFound},  {"GET /dictate", LocalAPI::Route::notFound},
        {"POST /history", LocalAPI::Route::notFound},     {"PUT /transcribe", LocalAPI::Route::notFound},
    };
    for (const auto& [line, route] : cases)
        EXPECT_EQ(LocalAPI::route(request(head(line + " HTTP/1.1"))), route) << line.constData();
}

TEST(LocalAPIWire, RepliesWithoutAReasonPhraseAndClose)
{
    const QByteArray bytes = LocalAPI::serialise({404, QJsonObject{{"error", "no such endpoint"}}});
    EXPECT_EQ(bytes, QByteArray("HTTP/1.1 404 \r\nContent-Type: application/json\r\nContent-Length: 28\r\n"
                                "Connection: close\r\n\r\n{\"error\":\"no such endpoint\"}"));
}

TEST(LocalAPIWire, ListenOutcomesAndListenerFailuresReadPlainly)
{
    const QList<std::pair<std::variant<QString, ListenError>, LocalAPI::Reply>> cases{
        {QString("hello"), {200, QJsonObject{{"text", "hello"}}}},
        {ListenError::busy(), {409, QJsonObject{{"error", "Pellix is already listening"}}}},
        {ListenError::nothingHeard(), {200, QJsonObject{{"text", ""}, {"note", "Didn’t catch that"}}}},
        {ListenError::timedOut(), {408, QJsonObject{{"error", "Stopped after two minutes"}}}},
        {ListenError::failed("Agree to the Terms first."), {500, QJsonObject{{"error", "Agree to the Terms first."}}}},
        {ListenError::noModel("No speech model yet: downloading Quick, 40%"),
         {503, QJsonObject{{"error", "No speech model yet: downloading Quick, 40%"}}}},
    };
    for (const auto& [result, reply] : cases)
        EXPECT_EQ(LocalAPI::listenReply(result), reply);

    using Failure = platform::TcpListener::Failure;
    EXPECT_EQ(LocalAPI::explain({Failure::Kind::addressInUse, "x"}, 8756),
              QString("Port 8756 is already being used by another app. Pick a different port in Automations."));
    EXPECT_EQ(LocalAPI::explain({Failure::Kind::other, "Network down."}, 9000),
              QString("The local API could not start on port 9000. Network down."));
    EXPECT_EQ(LocalAPI::APIError{80}.description(), QString("80 is not a usable port. Pick one between 1024 and 65535."));
}
