#pragma once
// Helpers for dialog tests: a registered program whose message boxes the scripted
// platform answers, and the controls of a dialog by their names.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QTest>
#include <QWidget>
#include <memory>
#include <stdexcept>
#include <string>

#include "UiTestSupport.h"
#include "core/uReg.h"

class TDialogTestApp : public TDesktopTestApp {
 public:
  // The texts of the message boxes asked so far.
  [[nodiscard]] std::vector<std::string> QuestionTexts() {
    std::vector<std::string> texts;
    for (const auto& q : Platform().Questions()) texts.push_back(q.Text);
    return texts;
  }
};

// The child of Parent with that object name; fails the test when there is none.
template <class T>
T& Child(QWidget& parent, const char* name) {
  T* child = parent.findChild<T*>(name);
  if (!child) {
    ADD_FAILURE() << "no " << T::staticMetaObject.className() << " named " << name;
    throw std::runtime_error(std::string("no child ") + name);
  }
  return *child;
}

inline void Click(QWidget& parent, const char* name) {
  QTest::mouseClick(&Child<QAbstractButton>(parent, name), Qt::LeftButton);
}
