// Google sign-in against the stand-in on the service's port: the authorization and token
// endpoints with PKCE, the ID token they sign, and the actions that verify it.
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include "buildconfig.h"
#include "tests/support/localserver.h"
#include "tests/support/testmain.h"

namespace {

// RFC 7636, Appendix B.
const QString RFC_VERIFIER = QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk");
// The unpadded base64url form of the SHA-256 of the verifier above. The two belong together:
// changing one without the other makes each token exchange that should succeed fail.
const QString RFC_CHALLENGE = QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
// Nothing has to listen here: the tests read the Location header and do not follow it. There is no
// slash at the end on purpose; a later row adds one to show that the token endpoint compares the
// address exactly.
const QString REDIRECT = QStringLiteral("http://127.0.0.1:49152");

// Builds a valid authorization request. An entry in over replaces a parameter or adds one, and a
// null value removes it.
QString authorizePath(const QMap<QString, QString>& over = {})
{
    // The state contains "+" and "/", which break when a side escapes or decodes them wrongly, so
    // comparing it after the redirect tests the encoding as well.
    QMap<QString, QString> p{{"client_id", VEMRA_GOOGLE_CLIENT_ID},
                             {"redirect_uri", REDIRECT},
                             {"response_type", "code"},
                             {"scope", "openid email profile"},
                             {"code_challenge", RFC_CHALLENGE},
                             {"code_challenge_method", "S256"},
                             {"state", "st4te-+/"},
                             {"nonce", "n0nce"},
                             {"prompt", "select_account"},
                             {"hl", "ko"}};
    for (auto it = over.begin(); it != over.end(); ++it) {
        // Null and empty differ: QString() drops the parameter from the request, while "" would
        // send it with an empty value.
        if (it.value().isNull())
            p.remove(it.key());
        else
            p[it.key()] = it.value();
    }
    QUrlQuery q;
    // QUrlQuery leaves a plain "+" as it is, and a server that decodes form data reads it as a
    // space. Values are therefore escaped first: "st4te-+/" goes out as "st4te-%2B%2F".
    for (auto it = p.begin(); it != p.end(); ++it)
        q.addQueryItem(it.key(), QString::fromLatin1(QUrl::toPercentEncoding(it.value())));
    return "oauth/authorize?" + q.toString(QUrl::FullyEncoded);
}

// Reads the parameters from the Location header of a redirect. An answer without that header gives
// an empty query, so a missing redirect looks like a missing item. Values that may hold escaped
// characters have to be read with QUrl::FullyDecoded, since the default leaves some of them
// escaped.
QUrlQuery redirectQuery(const LocalServer::Reply& r)
{
    return QUrlQuery(QUrl(QString::fromUtf8(r.header("location"))));
}

// The same escaping as for the authorization request, here for a POST body; redirect addresses and
// mail addresses contain characters that would otherwise be ambiguous.
QByteArray form(const QMap<QString, QString>& items)
{
    QUrlQuery q;
    for (auto it = items.begin(); it != items.end(); ++it)
        q.addQueryItem(it.key(), QString::fromLatin1(QUrl::toPercentEncoding(it.value())));
    return q.toString(QUrl::FullyEncoded).toUtf8();
}

// Decodes one section of a JWT: 0 is the header, 1 the claims. Section 2 is the signature, which
// is binary and not JSON. The signature is not checked here, and text that does not parse gives an
// empty object.
QJsonObject part(const QString& jwt, int i)
{
    return QJsonDocument::fromJson(QByteArray::fromBase64(jwt.section('.', i, i).toLatin1(),
                                                          QByteArray::Base64UrlEncoding))
        .object();
}

// The reverse of part(), used to put together forged tokens. JWT sections are base64url without
// padding, so the trailing "=" signs have to go.
QString b64(const QJsonObject& o)
{
    return QString::fromLatin1(
        QJsonDocument(o).toJson(QJsonDocument::Compact).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

} // namespace

// One server plays both sides: the authorization and token endpoints, and the account actions that
// consume the ID token. The usual path is nonce(), code(), exchange(), then the "google" action,
// which either signs in or answers "signup", followed by "google_signup". Tests of bad tokens skip
// the browser part and have srv.signIdToken() sign the claims they want. Tests also share the
// identity set by setGoogleIdentity().
class TestServerGoogle : public QObject
{
    Q_OBJECT

    LocalServer srv;

    // Works when the authorization is approved at once. In the "picker" mode the answer is a page
    // with no redirect, and this returns an empty string. The default nonce suits tests that end
    // at the token endpoint; those that go on to the "google" action need one from nonce().
    QString code(const QString& nonce = "n0nce")
    {
        return redirectQuery(srv.get(authorizePath({{"nonce", nonce}}))).queryItemValue("code", QUrl::FullyDecoded);
    }
    // The token request as the program sends it; over replaces single items.
    LocalServer::Reply exchange(const QString& code, const QMap<QString, QString>& over = {})
    {
        QMap<QString, QString> f{{"code", code},
                                 {"client_id", VEMRA_GOOGLE_CLIENT_ID},
                                 {"client_secret", VEMRA_GOOGLE_CLIENT_SECRET},
                                 {"redirect_uri", REDIRECT},
                                 {"grant_type", "authorization_code"},
                                 {"code_verifier", RFC_VERIFIER}};
        // Unlike authorizePath(), a null value does not remove an item here; it is sent empty.
        for (auto it = over.begin(); it != over.end(); ++it)
            f[it.key()] = it.value();
        return srv.post("oauth/token", form(f), "application/x-www-form-urlencoded");
    }
    // The whole browser part: authorization (approved at once in test mode) and the token
    // exchange.
    QString idToken(const QString& nonce) { return exchange(code(nonce)).json.value("id_token").toString(); }
    // Asks the server for a new nonce, which it remembers until it is used or expires. The
    // parameters called nonce in code() and idToken() hide this method there.
    QString nonce() { return srv.fetch("google_nonce").json.value("nonce").toString(); }
    // Returns the answer if the status is the expected one, otherwise an object holding just
    // "unexpected", so that a lookup of "signup" or "user" then fails in the caller. QCOMPARE
    // cannot be used inside, because it leaves the function with a return that has no value.
    QJsonObject google(const QString& token, int expect)
    {
        const auto r = srv.call("google", {{"id_token", token}, {"device", "test"}});
        if (r.status != expect)
            qWarning() << "google answered" << r.status << r.body;
        return r.status == expect ? r.json : QJsonObject{{"unexpected", r.status}};
    }

private slots:
    void initTestCase() { QVERIFY2(srv.start(), qPrintable(srv.error())); }
    // Some tests leave the identity in "picker" or "deny" mode. Later ones expect approval at
    // once, so they rely on this reset.
    void init() { QVERIFY(srv.reset()); }

    void authorizationRedirectsBackWithCodeAndState()
    {
        const auto r = srv.get(authorizePath());
        QCOMPARE(r.status, 302);
        const QString location = QString::fromUtf8(r.header("location"));
        // The question mark directly after the address shows that no slash was slipped in between.
        QVERIFY(location.startsWith(REDIRECT + "?"));
        const QUrlQuery q = redirectQuery(r);
        QCOMPARE(q.queryItemValue("state", QUrl::FullyDecoded), QStringLiteral("st4te-+/"));
        QVERIFY(q.queryItemValue("code").size() >= 40);
    }

    // Two kinds of refusal. With an unknown client or a redirect address that is not allowed,
    // there is nowhere proper to send the browser, so the server shows a page with 400. Once both
    // are accepted, errors travel back to the program on the redirect.
    void authorizationRefusals_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error"); // of the redirect; empty for a page
        QTest::newRow("https redirect") << "redirect_uri" << "https://127.0.0.1:4000" << 400 << "";
        QTest::newRow("remote redirect") << "redirect_uri" << "http://example.com:4000" << 400 << "";
        QTest::newRow("no port") << "redirect_uri" << "http://127.0.0.1/" << 400 << "";
        // The host is still the loopback address, yet a name in front of it is refused: such an
        // address is easily misread.
        QTest::newRow("userinfo") << "redirect_uri" << "http://evil@127.0.0.1:4000" << 400 << "";
        QTest::newRow("unknown client") << "client_id" << "someone-else" << 400 << "";
        QTest::newRow("plain method") << "code_challenge_method" << "plain" << 302 << "invalid_request";
        // Must be the null QString() so that authorizePath() leaves the parameter out.
        QTest::newRow("no challenge") << "code_challenge" << QString() << 302 << "invalid_request";
        QTest::newRow("token flow") << "response_type" << "token" << 302 << "unsupported_response_type";
        QTest::newRow("no openid") << "scope" << "email" << 302 << "invalid_scope";
    }
    void authorizationRefusals()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(int, status);
        QFETCH(QString, error);
        const auto r = srv.get(authorizePath({{key, value}}));
        QCOMPARE(r.status, status);
        if (error.isEmpty()) {
            // A Location header beside the 400 would still name the refused address, so its
            // absence is checked too.
            QVERIFY(r.header("location").isEmpty());
            QVERIFY(r.header("content-type").startsWith("text/html"));
        } else {
            QCOMPARE(redirectQuery(r).queryItemValue("error"), error);
            // An error and a code must not come together, or a program that looks for the code
            // first would carry on.
            QVERIFY(!redirectQuery(r).hasQueryItem("code"));
        }
    }

    void pickerPageAndDenial()
    {
        // The values are the subject, the address, the name, whether the address counts as
        // verified, and the mode. With "picker" the authorization stops at a page, where the other
        // tests get their redirect at once.
        QVERIFY(srv.setGoogleIdentity({"200", "pick@example.com", "Pick", true, "picker"}));
        const auto page = srv.get(authorizePath());
        QCOMPARE(page.status, 200);
        QVERIFY(page.body.contains("pick@example.com"));
        // The form's answer leaves for the app's loopback listener.
        QVERIFY(page.header("content-security-policy").contains("http://127.0.0.1:*"));
        // Cuts the request id out of the page text: what follows name="req" value=" up to the next
        // quote. This depends on the order of the attributes and on the single spaces in the
        // page's markup.
        const QString reqId = QString::fromUtf8(page.body).section("name=\"req\" value=\"", 1).section('"', 0, 0);
        QVERIFY(!reqId.isEmpty());
        const auto chosen = srv.post("oauth/approve", form({{"req", reqId}, {"choice", "preset"}}),
                                     "application/x-www-form-urlencoded");
        QCOMPARE(chosen.status, 302);
        QVERIFY(redirectQuery(chosen).hasQueryItem("code"));
        // The request is spent once answered.
        QCOMPARE(srv.post("oauth/approve", form({{"req", reqId}, {"choice", "preset"}}),
                          "application/x-www-form-urlencoded")
                     .status,
                 400);

        // The first request is spent, so cancelling needs a page of its own with a new id.
        const QString again = QString::fromUtf8(srv.get(authorizePath()).body).section("name=\"req\" value=\"", 1).section('"', 0, 0);
        const auto cancelled = srv.post("oauth/approve", form({{"req", again}, {"choice", "cancel"}}),
                                        "application/x-www-form-urlencoded");
        QCOMPARE(redirectQuery(cancelled).queryItemValue("error"), QStringLiteral("access_denied"));
        // A denial has to return the state as well, because the program uses it to match the
        // answer with its request.
        QCOMPARE(redirectQuery(cancelled).queryItemValue("state", QUrl::FullyDecoded), QStringLiteral("st4te-+/"));

        // In this mode the authorization request itself is answered with the denial; there is no
        // page and no form to post.
        QVERIFY(srv.setGoogleIdentity({"200", "pick@example.com", "Pick", true, "deny"}));
        QCOMPARE(redirectQuery(srv.get(authorizePath())).queryItemValue("error"), QStringLiteral("access_denied"));
    }

    // The row with the empty key sends the request unchanged and is the one success; each other
    // row replaces a single item. A failed client check gives 401, the others 400.
    void tokenExchangeChecksEverything_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        QTest::newRow("rfc 7636 verifier") << "" << "" << 200 << "";
        // Swapping letters keeps the length and the allowed characters, so this verifier can fail
        // only on its hash, unlike the short one in the next row.
        QTest::newRow("other verifier") << "code_verifier" << QString(RFC_VERIFIER).replace('d', 'e') << 400
                                        << "invalid_grant";
        QTest::newRow("short verifier") << "code_verifier" << "abc" << 400 << "invalid_grant";
        // Both forms lead to the same place in a browser; the exchange still demands the very
        // string that was used in the authorization.
        QTest::newRow("other redirect") << "redirect_uri" << REDIRECT + "/" << 400 << "invalid_grant";
        QTest::newRow("wrong secret") << "client_secret" << "guess" << 401 << "invalid_client";
        QTest::newRow("wrong client") << "client_id" << "other" << 401 << "invalid_client";
        QTest::newRow("wrong grant") << "grant_type" << "password" << 400 << "unsupported_grant_type";
        QTest::newRow("made-up code") << "code" << "abc" << 400 << "invalid_grant";
    }
    void tokenExchangeChecksEverything()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(int, status);
        QFETCH(QString, error);
        // Each row fetches its own code, since a code works once. The empty key has to become an
        // empty map, or the request would carry an extra item without a name.
        const auto r = exchange(code(), key.isEmpty() ? QMap<QString, QString>{} : QMap<QString, QString>{{key, value}});
        QCOMPARE(r.status, status);
        if (status == 200) {
            QVERIFY(!r.json.value("id_token").toString().isEmpty());
        } else {
            QCOMPARE(r.json.value("error").toString(), error);
            QVERIFY(!r.json.contains("id_token"));
        }
    }

    void codeIsSingleUseAndShortLived()
    {
        const QString once = code();
        QCOMPARE(exchange(once).status, 200);
        QCOMPARE(exchange(once).json.value("error").toString(), QStringLiteral("invalid_grant"));
        const QString late = code();
        // Six minutes is past the life of a code. It was never used, so age is the one reason for
        // the refusal.
        QVERIFY(srv.advanceClock(6 * 60 * 1000));
        QCOMPARE(exchange(late).json.value("error").toString(), QStringLiteral("invalid_grant"));
    }

    void idTokenCarriesTheClaimsAndVerifiesWithTheKeySet()
    {
        // Mixed case in the address and an unverified flag: both have to reach the token as they
        // are, without being tidied up on the way.
        QVERIFY(srv.setGoogleIdentity({"4711", "Kim@Example.com", "Kim", false}));
        // A nonce of the test's own is enough, as the token is examined here and not handed to the
        // "google" action. The endpoint merely copies it.
        const QString t = idToken("abc");
        const QJsonObject h = part(t, 0), c = part(t, 1);
        QCOMPARE(h.value("alg").toString(), QStringLiteral("RS256"));
        // The issuer is written without the final slash that base() has.
        QCOMPARE(c.value("iss").toString() + "/", srv.base());
        QCOMPARE(c.value("aud").toString(), QStringLiteral(VEMRA_GOOGLE_CLIENT_ID));
        QCOMPARE(c.value("sub").toString(), QStringLiteral("4711"));
        QCOMPARE(c.value("email").toString(), QStringLiteral("Kim@Example.com"));
        // Compared as a JSON value, so a missing claim or the text "false" does not pass for the
        // boolean.
        QCOMPARE(c.value("email_verified"), QJsonValue(false));
        QCOMPARE(c.value("nonce").toString(), QStringLiteral("abc"));
        QVERIFY(c.value("exp").toInteger() > c.value("iat").toInteger());

        const auto jwks = srv.get("oauth/certs");
        QCOMPARE(jwks.status, 200);
        // The key id in the token header has to name the published key; it is how a verifier picks
        // the right one after a key change.
        const QJsonObject key = jwks.json.value("keys").toArray().at(0).toObject();
        QCOMPARE(key.value("kid").toString(), h.value("kid").toString());
        // The modulus and the exponent are published as big-endian bytes in base64url, which is
        // the order BN_bin2bn expects. It allocates a new number each time, and the caller has to
        // free it.
        auto bn = [&](const char* k) {
            const QByteArray b = QByteArray::fromBase64(key.value(k).toString().toLatin1(), QByteArray::Base64UrlEncoding);
            return BN_bin2bn(reinterpret_cast<const unsigned char*>(b.constData()), int(b.size()), nullptr);
        };
        BIGNUM* n = bn("n");
        BIGNUM* e = bn("e");
        // OpenSSL 3 takes key material as a parameter list. The builder refers to the two numbers
        // until OSSL_PARAM_BLD_to_param has made the list, so they must live at least that long;
        // they are freed at the end.
        OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
        OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_N, n);
        OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_E, e);
        OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(bld);
        EVP_PKEY_CTX* pctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
        EVP_PKEY* pkey = nullptr;
        QVERIFY(EVP_PKEY_fromdata_init(pctx) == 1 && EVP_PKEY_fromdata(pctx, &pkey, EVP_PKEY_PUBLIC_KEY, params) == 1);
        // The signature covers the first two sections as transmitted, with the dot between them.
        // Decoding and encoding them again could reorder or respace the JSON and break the check.
        const QByteArray signedPart = t.section('.', 0, 1).toLatin1();
        const QByteArray sig = QByteArray::fromBase64(t.section('.', 2, 2).toLatin1(), QByteArray::Base64UrlEncoding);
        EVP_MD_CTX* md = EVP_MD_CTX_new();
        // RS256 is an RSA signature with PKCS#1 v1.5 padding over SHA-256, and that padding is the
        // OpenSSL default for an RSA key. Success is exactly 1; a bad signature gives 0 and other
        // errors may be negative, so a plain truth test would not do.
        const bool ok = EVP_DigestVerifyInit(md, nullptr, EVP_sha256(), nullptr, pkey) == 1
                        && EVP_DigestVerify(md, reinterpret_cast<const unsigned char*>(sig.constData()), size_t(sig.size()),
                                            reinterpret_cast<const unsigned char*>(signedPart.constData()),
                                            size_t(signedPart.size()))
                               == 1;
        // The result is kept in ok and checked after the cleanup, because a failing QVERIFY
        // returns at once and would leave these objects allocated.
        EVP_MD_CTX_free(md);
        EVP_PKEY_free(pkey);
        EVP_PKEY_CTX_free(pctx);
        OSSL_PARAM_free(params);
        OSSL_PARAM_BLD_free(bld);
        BN_free(n);
        BN_free(e);
        QVERIFY(ok);
    }

    void signUpThenSignInByTheSameGoogleAccount()
    {
        QVERIFY(srv.setGoogleIdentity({"900", "Jo.Doe+x@example.com", "Jo", true}));
        // One token serves the whole first half: the "google" action finds no account for it and
        // answers "signup", and the sign-up calls then present the same token again.
        const QString t = idToken(nonce());
        const QJsonObject first = google(t, 200);
        QVERIFY(!first.contains("token"));
        const QJsonObject signup = first.value("signup").toObject();
        QCOMPARE(signup.value("email").toString(), QStringLiteral("Jo.Doe+x@example.com"));
        // The suggested name is the part before the @ in lower case, without characters that names
        // do not allow: "Jo.Doe+x" becomes "jo.doex", with the dot kept and the plus dropped.
        QCOMPARE(signup.value("username").toString(), QStringLiteral("jo.doex"));

        srv.createUser("taken", "password1", "t@example.com");
        const auto clash = srv.call("google_signup", {{"id_token", t}, {"username", "taken"}, {"agree", true}});
        QCOMPARE(clash.status, 409);
        QCOMPARE(srv.call("google_signup", {{"id_token", t}, {"username", "jo"}, {"agree", false}}).status, 400);
        // A refused sign-up leaves the token usable for the next try, and only once.
        const auto made = srv.call("google_signup", {{"id_token", t}, {"username", " jodoe "}, {"agree", true}});
        QCOMPARE(made.status, 200);
        const QJsonObject user = made.json.value("user").toObject();
        QCOMPARE(user.value("name").toString(), QStringLiteral("jodoe"));
        QCOMPARE(user.value("google").toBool(), true);
        QCOMPARE(user.value("verified").toBool(), true);
        QVERIFY(!made.json.value("token").toString().isEmpty());
        // The name "jodoe2" is free and consent is given, so the refusal can only come from the
        // token, which the successful sign-up has used up.
        QCOMPARE(srv.call("google_signup", {{"id_token", t}, {"username", "jodoe2"}, {"agree", true}}).status, 401);

        // A new nonce and a new token, but the same subject "900": this time the account is found
        // and a session comes back instead of "signup".
        const QJsonObject back = google(idToken(nonce()), 200);
        QCOMPARE(back.value("user").toObject().value("name").toString(), QStringLiteral("jodoe"));
        QVERIFY(!back.value("token").toString().isEmpty());
        QVERIFY(!back.contains("signup"));

        // An account made through Google has no password until it sets one, and is deleted
        // on the confirmation alone, also after that.
        const QString session = back.value("token").toString();
        // An empty current password is accepted because there is none to compare with. Afterwards
        // the name and the new password work in an ordinary login.
        QCOMPARE(srv.call("account_password", {{"current", ""}, {"new", "password9"}, {"new2", "password9"}}, session)
                     .status,
                 200);
        QCOMPARE(srv.call("login", {{"username", "jodoe"}, {"password", "password9"}}).status, 200);
        QCOMPARE(srv.call("account_delete", {{"confirm", "jodoe"}, {"current", ""}}, session).status, 200);
        QCOMPARE(srv.fetch("me", session).status, 401);
    }

    // Each row changes one claim or header field of a token that is otherwise good and properly
    // signed, so it is the check of that field which has to refuse it, not the signature.
    void idTokenRefusals_data()
    {
        QTest::addColumn<QJsonObject>("claims");
        QTest::addColumn<QJsonObject>("header");
        QTest::newRow("wrong aud") << QJsonObject{{"aud", "another-client"}} << QJsonObject{};
        // The audience may be a list in a JWT; being a list must not be enough when this client is
        // not in it.
        QTest::newRow("aud list without us") << QJsonObject{{"aud", QJsonArray{"a", "b"}}} << QJsonObject{};
        // Times in a token are seconds since 1970, so 1000 is less than 17 minutes after the start
        // of that year.
        QTest::newRow("expired") << QJsonObject{{"exp", 1000}, {"iat", 900}} << QJsonObject{};
        // Far larger than a 64-bit integer can hold, so the server has to reject the number
        // without relying on converting it to one first.
        QTest::newRow("issued beyond any clock") << QJsonObject{{"iat", 1e300}} << QJsonObject{};
        // The issuer must be the one this server is set up for, which is its own address here; the
        // name of the real service is no better than any other.
        QTest::newRow("wrong iss") << QJsonObject{{"iss", "https://accounts.google.com"}} << QJsonObject{};
        QTest::newRow("no exp") << QJsonObject{{"exp", QJsonValue()}} << QJsonObject{};
        QTest::newRow("no sub") << QJsonObject{{"sub", QJsonValue()}} << QJsonObject{};
        QTest::newRow("no nonce") << QJsonObject{{"nonce", QJsonValue()}} << QJsonObject{};
        QTest::newRow("made-up nonce") << QJsonObject{{"nonce", "never-issued"}} << QJsonObject{};
        QTest::newRow("other key id") << QJsonObject{} << QJsonObject{{"kid", "another"}};
        // The algorithm is fixed by the verifier and not chosen by the token; otherwise a public
        // key could be misused as a shared secret.
        QTest::newRow("alg HS256") << QJsonObject{} << QJsonObject{{"alg", "HS256"}};
    }
    void idTokenRefusals()
    {
        QFETCH(QJsonObject, claims);
        QFETCH(QJsonObject, header);
        QJsonObject c = claims;
        // A row without its own nonce gets a freshly issued one, so that a bad nonce cannot be
        // what refuses it. A null value counts as present in contains(), so the "no nonce" row is
        // left alone.
        if (!c.contains("nonce"))
            c.insert("nonce", nonce());
        const QString t = srv.signIdToken(c, header);
        QVERIFY(!t.isEmpty());
        const auto r = srv.call("google", {{"id_token", t}, {"device", "test"}});
        QCOMPARE(r.status, 401);
        QVERIFY(!r.json.value("error").toString().isEmpty());
        // The second action must check the token for itself and not assume that "google" has seen
        // it.
        QCOMPARE(srv.call("google_signup", {{"id_token", t}, {"username", "someone"}, {"agree", true}}).status, 401);
    }

    void forgedTokensAreRefused()
    {
        // One issued nonce is shared by the good token and the first two forgeries. That makes the
        // last step meaningful: a forgery that used up the nonce would make the good token fail.
        const QString n = nonce();
        const QString good = srv.signIdToken({{"nonce", n}});
        // alg "none" with no signature, and a payload swapped under a valid signature.
        const QString none = b64({{"alg", "none"}, {"typ", "JWT"}}) + "." + good.section('.', 1, 1) + ".";
        // The claims stay well formed and keep the nonce, but the signature was made over the old
        // subject, so it no longer fits.
        QJsonObject claims = part(good, 1);
        claims.insert("sub", "someone-else");
        const QString swapped = good.section('.', 0, 0) + "." + b64(claims) + "." + good.section('.', 2, 2);
        // The last two are not tokens at all: one has two sections instead of three, the other is
        // empty. Both must end in an ordinary 401.
        for (const QString& t : {none, swapped, QString("a.b"), QString()})
            QCOMPARE(srv.call("google", {{"id_token", t}}).status, 401);
        // The nonce was not spent by the forgeries.
        QVERIFY(google(good, 200).contains("signup"));
    }

    void nonceWorksOnceAndExpires()
    {
        const QString t = idToken(nonce());
        QVERIFY(google(t, 200).contains("signup"));
        // The first call has used the nonce for signing in. The token could still complete a
        // sign-up, as shown above, but it cannot be sent to "google" again.
        QCOMPARE(srv.call("google", {{"id_token", t}}).status, 401);
        const QString late = idToken(nonce());
        // The nonce was issued and the token made before the clock moves; eleven minutes later the
        // nonce is too old, although it was never used.
        QVERIFY(srv.advanceClock(11 * 60 * 1000));
        QCOMPARE(srv.call("google", {{"id_token", late}}).status, 401);
    }

    // A Google account whose subject is unknown may be matched to an existing account by its
    // address, but only when both sides have proven that address. Otherwise whoever merely claims
    // the address could get into the account of its owner.
    void linkingNeedsAVerifiedAddressOnBothSides_data()
    {
        QTest::addColumn<bool>("accountVerified");
        QTest::addColumn<bool>("googleVerified");
        QTest::addColumn<bool>("linked");
        QTest::newRow("both verified") << true << true << true;
        QTest::newRow("account unverified") << false << true << false;
        QTest::newRow("google unverified") << true << false << false;
    }
    void linkingNeedsAVerifiedAddressOnBothSides()
    {
        QFETCH(bool, accountVerified);
        QFETCH(bool, googleVerified);
        QFETCH(bool, linked);
        srv.createUser("owner", "password1", "owner@example.com", accountVerified);
        // The address differs in case from the stored one, so the "both verified" row also shows
        // that the comparison ignores case.
        QVERIFY(srv.setGoogleIdentity({"555", "OWNER@example.com", "", googleVerified}));
        const QJsonObject r = google(idToken(nonce()), 200);
        // The status is 200 in all three rows; whether "signup" is present tells the outcomes
        // apart.
        QCOMPARE(r.contains("signup"), !linked);
        if (linked) {
            QCOMPARE(r.value("user").toObject().value("name").toString(), QStringLiteral("owner"));
            QCOMPARE(r.value("user").toObject().value("google").toBool(true), false); // still a password account
        }
    }

    void addressTypedIntoThePickerTakesNoAccountOver()
    {
        srv.createUser("owner", "password1", "owner@example.com");
        // No preset account, so the address has to be typed on the page. The page is answered by
        // hand below, as code() cannot get past it.
        QVERIFY(srv.setGoogleIdentity({"", "", "", true, "picker"}));
        // The nonce goes in here because the ID token made at the end carries it, and the "google"
        // action accepts issued ones only.
        const auto page = srv.get(authorizePath({{"nonce", nonce()}}));
        const QString reqId = QString::fromUtf8(page.body).section("name=\"req\" value=\"", 1).section('"', 0, 0);
        const auto chosen = srv.post("oauth/approve",
                                     form({{"req", reqId}, {"choice", "other"}, {"email", "owner@example.com"}}),
                                     "application/x-www-form-urlencoded");
        const QString t = exchange(redirectQuery(chosen).queryItemValue("code", QUrl::FullyDecoded))
                              .json.value("id_token")
                              .toString();
        // Typing an address proves nothing about it, so the token says so. The owner's account is
        // verified, which leaves this claim as the one thing that prevents the link.
        QCOMPARE(part(t, 1).value("email_verified"), QJsonValue(false));
        const QJsonObject r = google(t, 200);
        QVERIFY(r.contains("signup"));
        QVERIFY(!r.contains("token"));
    }

    void unverifiedGoogleAddressMakesAnUnverifiedAccount()
    {
        QVERIFY(srv.setGoogleIdentity({"777", "new@example.com", "", false}));
        const QString t = idToken(nonce());
        QVERIFY(google(t, 200).contains("signup"));
        // The account is made all the same, but it starts unverified and gets a mail, just like a
        // registration with a password. With a verified Google address the account is verified
        // from the start.
        const auto made = srv.call("google_signup", {{"id_token", t}, {"username", "newbie"}, {"agree", true}});
        QCOMPARE(made.status, 200);
        QCOMPARE(made.json.value("user").toObject().value("verified").toBool(true), false);
        QCOMPARE(srv.mails().size(), 1);
        QCOMPARE(srv.mails().value(0).to, QStringLiteral("new@example.com"));
    }

    void signUpNeedsAPriorSignupAnswer()
    {
        // The token is sound and its nonce unused, but "google" has not answered "signup" for it
        // yet. The sign-up depends on that earlier step, so the refusal is 401.
        const QString t = idToken(nonce());
        QCOMPARE(srv.call("google_signup", {{"id_token", t}, {"username", "eager"}, {"agree", true}}).status, 401);
    }

    void closedRegistrationRefusesNewGoogleAccounts()
    {
        // A second server beside srv, since the switch is given on the command line at the start.
        // init() does not touch it, and the nonce and the token have to come from it as well.
        LocalServer closed({"--allow-register", "false"});
        QVERIFY2(closed.start(), qPrintable(closed.error()));
        QCOMPARE(closed.fetch("config").json.value("allow_register").toBool(true), false);
        const QString n = closed.fetch("google_nonce").json.value("nonce").toString();
        const auto r = closed.call("google", {{"id_token", closed.signIdToken({{"nonce", n}})}});
        // The token is good; 403 comes from the closed registration. It is given here already, so
        // nobody is led to a sign-up form that could not succeed.
        QCOMPARE(r.status, 403);
        // A complete and valid body, so the setting is the one reason left for refusing the
        // ordinary way in too.
        QCOMPARE(closed.call("register", {{"username", "someone"},
                                          {"email", "s@example.com"},
                                          {"password", "password1"},
                                          {"password2", "password1"},
                                          {"agree", true}})
                     .status,
                 403);
    }
};

VEMRA_TEST_MAIN(TestServerGoogle)
#include "test_server_google.moc"
