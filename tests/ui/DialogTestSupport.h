#pragma once
// A registered program for dialog tests: a temporary application folder, the scripted
// platform that answers message boxes, the program's images and its address book.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QTest>
#include <QWidget>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/uReg.h"
#include "support/TestApp.h"
#include "ui/uIniAddressBook.h"
#include "ui/uResImageProvider.h"

class TDialogTestApp : public TTestApp {
 public:
  TDialogTestApp() {
    ImageProvider = std::make_shared<TResImageProvider>();
    RegisterAddressBook();
  }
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
