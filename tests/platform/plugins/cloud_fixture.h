#pragma once
// A real embedded backend in a temporary folder with the cloud plug-ins' native halves on one side of a
// messenger and the module's clients on the other, as inside the program.

#include <gtest/gtest.h>
#include "tests/support/await_task.h"

#include <qcoro/qcorotask.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

#include "platform/cloud/backend/embedded_backend.h"
#include "platform/engine/binary_messenger.h"
#include "platform/plugins/common/module_messenger.h"

class CloudFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_messenger = std::make_unique<platform::engine::Messenger>();
        platform::plugins::setModuleMessenger(&m_messenger->moduleSide());
        openBackend();
    }

    void TearDown() override {
        m_plugins.clear();
        m_backend.reset();
        platform::plugins::setModuleMessenger(nullptr);
    }

    // (Re)opens the backend in the fixture's folder, as a restart of the program would.
    void openBackend() {
        m_plugins.clear();
        m_backend.reset();
        auto settings = platform::InstallationSettings::load(QString(), QString(), nullptr);
        m_backend = platform::cloud::EmbeddedBackend::openAt(m_dir.filePath("data"), *settings);
        ASSERT_TRUE(m_backend->isOpen()) << m_backend->openError().toStdString();
        addPlugins();
    }

    // Each test file registers the native halves it exercises.
    virtual void addPlugins() = 0;

    template <typename T>
    T await(QCoro::Task<T>&& task) {
        return torvel::testing::awaitTask(std::move(task));
    }
    void await(QCoro::Task<>&& task) { torvel::testing::awaitTask(std::move(task)); }

    platform::engine::BinaryMessenger* hostSide() { return &m_messenger->hostSide(); }

    QTemporaryDir m_dir;
    std::unique_ptr<platform::engine::Messenger> m_messenger;
    std::shared_ptr<platform::cloud::EmbeddedBackend> m_backend;
    std::vector<std::unique_ptr<platform::engine::Plugin>> m_plugins;
};
