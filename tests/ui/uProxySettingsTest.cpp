/*
 * Tests for TfrmProxySettings: its fixed layout, and a group that shows only while the box is
 * checked. LoadSettings reads the three proxy keys from AppSettings into the controls. Execute
 * writes them back when OK is pressed and writes nothing when the dialog is cancelled. The fixture
 * writes the raw strings, TSettingsRecorder captures the order of writes, and TModalScript drives
 * each modal dialog that Execute opens.
 */
#include "ui/uProxySettings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QTest>

#include "ModalScript.h"
#include "SettingsTestSupport.h"
#include "UiTestSupport.h"
#include "core/uReg.h"
#include "support/TestApp.h"

namespace {
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class ProxySettingsTest : public ::testing::Test {
 protected:
  // These are stored as raw strings, so a case can put any text in UseProxy, not just a valid
  // boolean.
  void Store(const char* useProxy, const char* host, const char* port) {
    AppSettings->SetString("UseProxy", useProxy);
    AppSettings->SetString("ProxyHost", host);
    AppSettings->SetString("ProxyPort", port);
  }
  std::string Raw(const char* key) { return AppSettings->GetString(key); }

  TDesktopTestApp App;
};

TEST_F(ProxySettingsTest, DialogAndItsGroupThatFollowsTheBox) {
  TfrmProxySettings dialog;
  dialog.show();
  EXPECT_EQ(dialog.windowTitle(), "Proxy settings...");
  EXPECT_EQ(dialog.size(), QSize(247, 160));
  // Equal minimum and maximum sizes make the dialog fixed-size.
  EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
  EXPECT_EQ(dialog.chkUseProxy->text(), "I use proxy-server for Internet connection");
  EXPECT_TRUE(dialog.btnOK->isDefault());
  EXPECT_FALSE(dialog.gbProxy->isVisible());
  QTest::mouseClick(dialog.chkUseProxy, Qt::LeftButton);
  EXPECT_TRUE(dialog.gbProxy->isVisible());
  // Once the group is visible, no label or control may have its text cut off.
  EXPECT_THAT(CutOffTexts(dialog), IsEmpty());
  QTest::mouseClick(dialog.chkUseProxy, Qt::LeftButton);
  EXPECT_FALSE(dialog.gbProxy->isVisible());
}

TEST_F(ProxySettingsTest, LoadsTheStoredProxy) {
  struct {
    const char* UseProxy;
    bool Checked;
  } cases[] = {{"True", true}, {"yes", true}, {"", false}, {"on", false}};
  for (const auto& c : cases) {
    // Host and port are loaded whether the box is checked or not.
    Store(c.UseProxy, "proxy.local", "3128");
    TfrmProxySettings dialog;
    dialog.LoadSettings();
    dialog.show();
    EXPECT_EQ(dialog.chkUseProxy->isChecked(), c.Checked) << c.UseProxy;
    EXPECT_EQ(dialog.gbProxy->isVisible(), c.Checked) << c.UseProxy;
    EXPECT_EQ(dialog.edProxyServer->text(), "proxy.local");
    EXPECT_EQ(dialog.edProxyPort->text(), "3128");
  }
}

TEST_F(ProxySettingsTest, OkStoresTheProxyOrOnlyThatThereIsNone) {
  Store("False", "old.example", "8080");
  // The recorder is installed after Store, so the setup writes do not show up in Writes.
  auto recorder = TSettingsRecorder::Install();
  TModalScript script;
  script.Then<TfrmProxySettings>([](TfrmProxySettings& dialog) {
    QTest::mouseClick(dialog.chkUseProxy, Qt::LeftButton);
    dialog.edProxyServer->setText("proxy.local");
    dialog.edProxyPort->setText("31 28");  // stored as typed
    QTest::mouseClick(dialog.btnOK, Qt::LeftButton);
  });
  EXPECT_TRUE(TfrmProxySettings::Execute());
  // All three keys are written, in this order, when the proxy is in use.
  EXPECT_THAT(recorder->Writes, ElementsAre("UseProxy", "ProxyHost", "ProxyPort"));
  EXPECT_EQ(Raw("UseProxy"), "True");
  EXPECT_EQ(Raw("ProxyHost"), "proxy.local");
  EXPECT_EQ(Raw("ProxyPort"), "31 28");

  // Unchecked, host and port keep their stored values for the next time.
  recorder->Writes.clear();
  script.Then<TfrmProxySettings>([](TfrmProxySettings& dialog) {
    EXPECT_TRUE(dialog.chkUseProxy->isChecked());
    dialog.edProxyServer->setText("other.example");
    QTest::mouseClick(dialog.chkUseProxy, Qt::LeftButton);
    // Return in the port box reaches btnOK because it is the default button.
    QTest::keyClick(dialog.edProxyPort, Qt::Key_Return);  // the default button
  });
  EXPECT_TRUE(TfrmProxySettings::Execute());
  // With the box unchecked only UseProxy is written, so the host typed above is dropped and the
  // stored value stays.
  EXPECT_THAT(recorder->Writes, ElementsAre("UseProxy"));
  EXPECT_EQ(Raw("UseProxy"), "False");
  EXPECT_EQ(Raw("ProxyHost"), "proxy.local");
}

TEST_F(ProxySettingsTest, CancelAndEscapeStoreNothing) {
  Store("False", "old.example", "8080");
  auto recorder = TSettingsRecorder::Install();
  // Both ways of leaving run against dialogs that have been edited first, so a write would show up
  // if one happened.
  const std::function<void(TfrmProxySettings&)> ways[] = {
      [](TfrmProxySettings& dialog) { QTest::mouseClick(dialog.btnCancel, Qt::LeftButton); },
      [](TfrmProxySettings& dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); },
  };
  for (const auto& way : ways) {
    TModalScript script;
    script.Then<TfrmProxySettings>([&](TfrmProxySettings& dialog) {
      QTest::mouseClick(dialog.chkUseProxy, Qt::LeftButton);
      dialog.edProxyServer->setText("proxy.local");
      way(dialog);
    });
    EXPECT_FALSE(TfrmProxySettings::Execute());
  }
  // Neither Cancel nor Escape may write any key.
  EXPECT_THAT(recorder->Writes, IsEmpty());
}
}  // namespace
