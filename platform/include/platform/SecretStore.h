// SecretStore: small secrets kept by the desktop's secret service, one item
// found by service and account.
//
// It never prompts and never waits long: when no secret service runs, or its
// default collection is locked, read() answers unavailable at once and
// write() drops the data. read() waits a few seconds at most for a service
// that does not answer. write() adds or replaces the item in the background,
// in the order written; its failures are ignored.
//
// SecretStore::shared() is the real store (Secret Service over D-Bus, through
// QtKeychain); FakeSecretStore (platform/FakeSecretStore.h) keeps items in memory.
#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

class SecretStore {
public:
    enum class Result { found, notFound, unavailable };
    struct Read {
        Result result = Result::unavailable;
        QByteArray data; // the item's bytes when found
    };

    virtual ~SecretStore() = default;
    virtual Read read(const QString& service, const QString& account) = 0;
    virtual void write(const QString& service, const QString& account, const QByteArray& data) = 0;

    // The process-wide store; the real one unless another was installed.
    static SecretStore& shared();
    // Installs a store for the process (tests); nullptr restores the real one.
    // Returns the one it replaces, for the caller to put back.
    static SecretStore* install(SecretStore* store);
};

} // namespace platform
