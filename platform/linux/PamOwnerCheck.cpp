// The owner check over PAM: one conversation per check, for the user this
// process runs as, answering the password prompts with the buffer handed in.
#include "platform/OwnerCheck.h"

#include "platform/Processes.h"

#include <QDir>
#include <QFile>

#include <security/pam_appl.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <pwd.h>
#include <unistd.h>

namespace platform {

void wipe(QByteArray& secret)
{
    if (secret.isEmpty())
        return;
    // data() detaches a shared buffer: only bytes this one owns are zeroed,
    // so the password must never be copied into a second QByteArray.
    char* data = secret.data();
    volatile char* p = data;
    for (qsizetype i = 0; i < secret.size(); ++i)
        p[i] = 0;
    secret.truncate(0); // keeps the (now zeroed) allocation
}

namespace {

QByteArray userName()
{
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_name)
        return {};
    return QByteArray(found->pw_name);
}

// What the conversation answers with; lives on check()'s stack.
struct Talk {
    const QByteArray* password;
    const QByteArray* user;
};

char* copyOf(const QByteArray& bytes)
{
    char* out = static_cast<char*>(std::malloc(size_t(bytes.size()) + 1));
    if (!out)
        return nullptr;
    std::memcpy(out, bytes.constData(), size_t(bytes.size()));
    out[bytes.size()] = 0;
    return out;
}

void freeReplies(pam_response* replies, int count)
{
    for (int i = 0; i < count; ++i) {
        if (char* r = replies[i].resp) {
            volatile char* p = r;
            for (size_t k = 0; r[k]; ++k)
                p[k] = 0;
            std::free(r);
        }
    }
    std::free(replies);
}

int converse(int count, const struct pam_message** messages, struct pam_response** out, void* data)
{
    if (count <= 0 || count > PAM_MAX_NUM_MSG || !out || !data)
        return PAM_CONV_ERR;
    const Talk* talk = static_cast<const Talk*>(data);
    auto* replies = static_cast<pam_response*>(std::calloc(size_t(count), sizeof(pam_response)));
    if (!replies)
        return PAM_BUF_ERR;
    for (int i = 0; i < count; ++i) {
        switch (messages[i]->msg_style) {
        case PAM_PROMPT_ECHO_OFF:
            replies[i].resp = copyOf(*talk->password);
            break;
        case PAM_PROMPT_ECHO_ON:
            // Only ever the account name: the user was given at the start.
            replies[i].resp = copyOf(*talk->user);
            break;
        case PAM_ERROR_MSG:
        case PAM_TEXT_INFO:
            break;
        default:
            freeReplies(replies, count);
            return PAM_CONV_ERR;
        }
        if ((messages[i]->msg_style == PAM_PROMPT_ECHO_OFF || messages[i]->msg_style == PAM_PROMPT_ECHO_ON)
            && !replies[i].resp) {
            freeReplies(replies, count);
            return PAM_BUF_ERR;
        }
    }
    *out = replies;
    return PAM_SUCCESS;
}

// The second field of `passwd -S` for one's own account: "P" a usable
// password, "L" a locked one, "NP" none. Anything else (a program that is
// missing or answers otherwise, an account kept elsewhere) is not known.
enum class PasswordState { usable, locked, empty, unknown };

PasswordState passwordState(const QString& program, const QByteArray& user)
{
    const processes::RunResult result = processes::run(program, {QStringLiteral("-S")}, 5000);
    if (!result.started || result.exitStatus != 0)
        return PasswordState::unknown;
    const QList<QByteArray> fields = result.output.simplified().split(' ');
    if (fields.size() < 2 || fields[0] != user)
        return PasswordState::unknown;
    if (fields[1] == "P" || fields[1] == "PS")
        return PasswordState::usable;
    if (fields[1] == "L" || fields[1] == "LK")
        return PasswordState::locked;
    if (fields[1] == "NP")
        return PasswordState::empty;
    return PasswordState::unknown;
}

class PamOwnerCheck final : public OwnerCheck {
public:
    PamOwnerCheck(QString service, QString confdir, QString passwordStatus)
        : service_(std::move(service))
        , confdir_(std::move(confdir))
        , passwordStatus_(std::move(passwordStatus))
    {
    }

    Availability availability() override
    {
        const QByteArray user = userName();
        if (user.isEmpty() || !hasService())
            return Availability::noService;
        // A locked or empty password is refused whatever is typed (empty
        // ones are never taken): no password can confirm it's the owner.
        switch (passwordState(passwordStatus_, user)) {
        case PasswordState::locked:
        case PasswordState::empty: return Availability::noPassword;
        case PasswordState::usable:
        case PasswordState::unknown: break;
        }
        return Availability::ready;
    }

    Answer check(QByteArray& password) override
    {
        std::lock_guard guard(mutex_);
        const QByteArray user = userName();
        if (user.isEmpty() || !hasService()) {
            wipe(password);
            return Answer::failed;
        }
        Talk talk{&password, &user};
        const struct pam_conv conversation {converse, &talk};
        pam_handle_t* handle = nullptr;
        const QByteArray service = service_.toUtf8();
        const QByteArray confdir = QFile::encodeName(confdir_);
        int status = confdir_.isEmpty()
                         ? ::pam_start(service.constData(), user.constData(), &conversation, &handle)
                         : ::pam_start_confdir(service.constData(), user.constData(), &conversation,
                                               confdir.constData(), &handle);
        Answer answer = Answer::failed;
        if (status == PAM_SUCCESS) {
            status = ::pam_authenticate(handle, PAM_SILENT | PAM_DISALLOW_NULL_AUTHTOK);
            switch (status) {
            case PAM_SUCCESS: answer = Answer::confirmed; break;
            case PAM_AUTH_ERR:
            case PAM_MAXTRIES:
            case PAM_PERM_DENIED:
            case PAM_USER_UNKNOWN: answer = Answer::refused; break;
            default: answer = Answer::failed; break;
            }
        }
        if (handle)
            ::pam_end(handle, status);
        wipe(password);
        return answer;
    }

private:
    bool hasService() const
    {
        if (!confdir_.isEmpty())
            return QFile::exists(QDir(confdir_).filePath(service_));
        for (const char* folder : {"/etc/pam.d", "/usr/lib/pam.d", "/lib/pam.d"})
            if (QFile::exists(QDir(QString::fromLatin1(folder)).filePath(service_)))
                return true;
        return false;
    }

    QString service_;
    QString confdir_;
    QString passwordStatus_;
    std::mutex mutex_;
};

std::atomic<OwnerCheck*> g_installed{nullptr};

} // namespace

std::unique_ptr<OwnerCheck> makePamOwnerCheck(const QString& service, const QString& confdir,
                                              const QString& passwordStatus)
{
    return std::make_unique<PamOwnerCheck>(service, confdir, passwordStatus);
}

OwnerCheck& OwnerCheck::shared()
{
    if (OwnerCheck* check = g_installed.load())
        return *check;
    static const std::unique_ptr<OwnerCheck> real = makePamOwnerCheck();
    return *real;
}

OwnerCheck* OwnerCheck::install(OwnerCheck* check)
{
    return g_installed.exchange(check);
}

} // namespace platform
