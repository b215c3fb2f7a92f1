// One main for every test executable: a QApplication (offscreen unless the
// environment names another platform) so timers, widgets and queued calls work.
#include "platform/FakeSecretStore.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Speech models never come from the internet in a test: a test that
    // downloads serves its own files, and every other download (the first-run
    // setup's, a program started by a test) meets a closed port here.
    if (qEnvironmentVariableIsEmpty("PELLIX_MODEL_SERVER_URL"))
        qputenv("PELLIX_MODEL_SERVER_URL", "http://127.0.0.1:9/");
    QApplication app(argc, argv);
    // Tests never reach the user's own keyring; a test that wants a secret
    // store installs one of its own.
    platform::FakeSecretStore noKeyring;
    noKeyring.setAvailable(false);
    platform::SecretStore::install(&noKeyring);
    ::testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    platform::SecretStore::install(nullptr);
    return status;
}
