#pragma once

#include <string>

// The service speaks Korean unless the request asks for English.
enum class Lang { Ko, En };

// "en", "en-US", "en-GB,en;q=0.9" give English; anything else Korean.
Lang langOf(const std::string& acceptLanguage);

enum class Msg {
    NeedLogin,
    NeedVerify,
    BadRequest,
    UnknownAction,
    WrongMethod,
    NotFound,
    TooLarge,
    NotJson,
    ServerError,
    LoginFailed,
    NameRule,
    NameTaken,
    EmailBad,
    PasswordShort,
    PasswordLong,
    PasswordMismatch,
    MustAgree,
    RegisterClosed,
    ForgotEmpty,
    ForgotSent,
    AlreadyVerified,
    VerifySent,
    VerifyResent,
    NoEmail,
    TooSoon,
    MailFailed,
    WrongPassword,
    SameEmail,
    EmailChangeSent,
    PasswordChanged,
    ConfirmMismatch,
    QuotaExceeded, // {n}: the quota in MB
    BadPart,
    GoogleInvalid,
    GoogleExpired,
    GoogleReused,
    GoogleTaken,
    PhotoMissing,
    Busy,
    TooManyTries, // {n}: seconds to wait
    EmptyPhoto,
};

std::string text(Msg m, Lang l);
