/*
 * Picks the reply language from an Accept-Language value and supplies the user-facing sentences in
 * it. langOf reduces the header to Korean or English, and text maps a Msg and that language to a
 * fixed string. Neither keeps any state, so both can be called from several threads at once. A few
 * sentences carry a literal {n}, which text returns unfilled.
 */
#include "server/texts.h"

#include <algorithm>
#include <cctype>

// Only the first language listed counts; later ones and the q weights are ignored. "ko,en;q=0.9"
// gives Korean and "en;q=0.1,ko" gives English. An empty header ends as Korean.
Lang langOf(const std::string& h)
{
    // Without a comma or semicolon find_first_of returns npos, and substr then takes the whole
    // header.
    std::string first = h.substr(0, h.find_first_of(",;"));
    // The unsigned char parameter matters here and below: isspace and tolower are undefined for
    // negative values, which a plain char can hold for non-ASCII bytes.
    first.erase(std::remove_if(first.begin(), first.end(), [](unsigned char c) { return std::isspace(c); }),
                first.end());
    std::transform(first.begin(), first.end(), first.begin(), [](unsigned char c) { return std::tolower(c); });
    // rfind with position 0 tests for a prefix. The separator is part of it so that a longer tag
    // such as "enm" does not pass as English; "EN_us" does, having been lowercased above.
    return first == "en" || first.rfind("en-", 0) == 0 || first.rfind("en_", 0) == 0 ? Lang::En : Lang::Ko;
}

std::string text(Msg m, Lang l)
{
    const bool en = l == Lang::En;
    // There is no default label, so a compiler that checks enum switches can warn when a new Msg
    // has no case here.
    switch (m) {
    case Msg::NeedLogin:
        return en ? "Please log in." : "로그인이 필요해요.";
    case Msg::NeedVerify:
        return en ? "Please verify your email address first: open the link in the email we sent."
                  : "먼저 이메일 인증을 마쳐 주세요. 보내 드린 메일의 링크를 누르면 돼요.";
    case Msg::BadRequest:
        return en ? "The request is not valid." : "잘못된 요청이에요.";
    case Msg::UnknownAction:
        return en ? "Unknown action." : "알 수 없는 요청이에요.";
    case Msg::WrongMethod:
        return en ? "This action does not accept that method." : "이 요청은 그 방식으로 보낼 수 없어요.";
    case Msg::NotFound:
        return en ? "Not found." : "찾을 수 없어요.";
    case Msg::TooLarge:
        return en ? "The request is too large." : "요청이 너무 커요.";
    case Msg::NotJson:
        return en ? "Send the request body as JSON." : "요청 본문을 JSON으로 보내 주세요.";
    case Msg::ServerError:
        return en ? "Something went wrong on the server. Please try again later."
                  : "서버에 문제가 생겼어요. 잠시 뒤 다시 시도하세요.";
    case Msg::LoginFailed:
        // One sentence covers both causes, so the reply does not tell whether the username exists.
        return en ? "Wrong username or password." : "아이디 또는 비밀번호가 맞지 않아요.";
    case Msg::NameRule:
        return en ? "A username has 3 to 20 letters, digits, '_', '.' or '-' and starts with a letter or digit."
                  : "아이디는 영문자나 숫자로 시작하는 3~20자의 영문자, 숫자, _, ., - 로 정해 주세요.";
    case Msg::NameTaken:
        return en ? "That username is already taken." : "이미 사용 중인 아이디예요.";
    case Msg::EmailBad:
        return en ? "Please check the email address." : "이메일 주소를 확인해 주세요.";
    case Msg::PasswordShort:
        return en ? "A password needs at least 8 characters." : "비밀번호는 8자 이상이어야 해요.";
    case Msg::PasswordLong:
        return en ? "That password is too long." : "비밀번호가 너무 길어요.";
    case Msg::PasswordMismatch:
        return en ? "The two passwords are not the same." : "두 비밀번호가 같지 않아요.";
    case Msg::MustAgree:
        return en ? "Please agree to the Terms of Service and the Privacy Policy."
                  : "이용약관과 개인정보 처리방침에 동의해 주세요.";
    case Msg::RegisterClosed:
        return en ? "New accounts cannot be created right now." : "지금은 새 계정을 만들 수 없어요.";
    case Msg::ForgotEmpty:
        return en ? "Enter your username or email address." : "아이디 또는 이메일을 입력하세요.";
    case Msg::ForgotSent:
        // Worded conditionally, so the same reply fits whether or not an account was found.
        return en ? "If an account matches, a reset link is on its way to its email address."
                  : "일치하는 계정이 있으면 가입한 이메일로 재설정 링크를 보냈어요.";
    case Msg::AlreadyVerified:
        return en ? "Your email address is already verified." : "이미 인증된 이메일이에요.";
    case Msg::VerifySent:
        return en ? "We sent a verification email. Check your inbox." : "인증 메일을 보냈어요. 메일함을 확인하세요.";
    case Msg::VerifyResent:
        return en ? "We sent the verification email again. Check your inbox."
                  : "인증 메일을 다시 보냈어요. 메일함을 확인하세요.";
    case Msg::NoEmail:
        return en ? "There is no email address yet. Enter one first." : "이메일 주소가 없어요. 먼저 이메일 주소를 입력하세요.";
    case Msg::TooSoon:
        return en ? "An email was sent a moment ago. Please wait a little before asking again."
                  : "방금 메일을 보냈어요. 잠시 뒤 다시 시도하세요.";
    case Msg::MailFailed:
        return en ? "The email could not be sent. Please try again later." : "메일을 보내지 못했어요. 잠시 뒤 다시 시도하세요.";
    case Msg::WrongPassword:
        return en ? "The current password is not correct." : "현재 비밀번호가 맞지 않아요.";
    case Msg::SameEmail:
        return en ? "That is already your email address." : "지금 쓰고 있는 이메일 주소예요.";
    case Msg::EmailChangeSent:
        // Tells the user that the old address stays in force until the link is opened.
        return en ? "We sent a confirmation link to the new address. The address changes when you open it."
                  : "새 주소로 확인 메일을 보냈어요. 메일의 링크를 열면 주소가 바뀌어요.";
    case Msg::PasswordChanged:
        return en ? "Your password has been changed. Other devices need to log in again."
                  : "비밀번호를 바꿨어요. 다른 기기에서는 다시 로그인해야 해요.";
    case Msg::ConfirmMismatch:
        return en ? "The username typed for confirmation does not match." : "확인용으로 입력한 아이디가 맞지 않아요.";
    case Msg::QuotaExceeded:
        // A changed wording has to keep {n} in both languages, or the number has no place to
        // appear.
        return en ? "Your photo storage ({n} MB) is full." : "사진 저장 공간({n} MB)이 가득 찼어요.";
    case Msg::BadPart:
        return en ? "The upload holds a part this service does not know." : "알 수 없는 항목이 들어 있는 업로드예요.";
    case Msg::GoogleInvalid:
        return en ? "The Google sign-in could not be confirmed. Please sign in again."
                  : "Google 로그인 정보를 확인할 수 없어요. 다시 로그인하세요.";
    case Msg::GoogleExpired:
        return en ? "The Google sign-in has expired. Please sign in again." : "Google 로그인 정보가 만료됐어요. 다시 로그인하세요.";
    case Msg::GoogleReused:
        return en ? "This Google sign-in was already used. Please sign in again."
                  : "이미 사용한 Google 로그인 정보예요. 다시 로그인하세요.";
    case Msg::GoogleTaken:
        return en ? "This Google account already has an account here. Please log in."
                  : "이미 가입된 Google 계정이에요. 로그인하세요.";
    case Msg::PhotoMissing:
        return en ? "The photo file cannot be read." : "사진 파일을 읽을 수 없어요.";
    case Msg::Busy:
        return en ? "Too many requests. Please try again in a moment." : "요청이 너무 많아요. 잠시 뒤 다시 시도하세요.";
    case Msg::TooManyTries:
        // Here {n} is in seconds while Throttle::wait gives milliseconds, so the value needs
        // converting first: 1500 ms is 2 when rounded up.
        return en ? "Too many failed logins. Please try again in {n} seconds."
                  : "로그인에 여러 번 실패했어요. {n}초 뒤 다시 시도하세요.";
    case Msg::EmptyPhoto:
        return en ? "The upload holds an empty photo." : "빈 사진 파일이 들어 있는 업로드예요.";
    }
    // Reached only for a value outside the cases above, such as a Msg cast from an arbitrary
    // integer; the result is then an empty string.
    return {};
}
