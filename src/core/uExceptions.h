#pragma once
// The program's exceptions: one common base with a message and a class name that the
// log and the error dialog show, the silent abort, the user and service errors, and
// one class per failure family.

#include <exception>
#include <string>

class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : FMessage(std::move(message)) {}

  [[nodiscard]] const char* what() const noexcept override { return FMessage.c_str(); }
  [[nodiscard]] const std::string& Message() const noexcept { return FMessage; }
  // The name under which the error is logged and shown: the most derived class.
  [[nodiscard]] virtual std::string ClassName() const { return "Exception"; }

 private:
  std::string FMessage;
};

#define ZV_DECLARE_EXCEPTION(Name, Base)                                   \
  class Name : public Base {                                               \
   public:                                                                 \
    using Base::Base;                                                      \
    [[nodiscard]] std::string ClassName() const override { return #Name; } \
  }

// Ends an operation without any message: a declined retry prompt, a cancelled transfer.
class EAbort : public Exception {
 public:
  EAbort() : Exception("Operation aborted") {}
  [[nodiscard]] std::string ClassName() const override { return "EAbort"; }
};

// A failure whose message is meant to be shown to the user unchanged.
ZV_DECLARE_EXCEPTION(EUserError, Exception);

// An answer of the web service that the client did not expect.
class EWebServiceError : public Exception {
 public:
  using Exception::Exception;
  [[nodiscard]] std::string ClassName() const override { return "EWebServiceError"; }
  void SetErrorInfo(int code, std::string text) {
    ErrorCode = code;
    ErrorText = std::move(text);
  }
  int ErrorCode = 0;
  std::string ErrorText;
};

ZV_DECLARE_EXCEPTION(EInOutError, Exception);
ZV_DECLARE_EXCEPTION(EFOpenError, EInOutError);
ZV_DECLARE_EXCEPTION(EFCreateError, EInOutError);
ZV_DECLARE_EXCEPTION(EReadError, EInOutError);
ZV_DECLARE_EXCEPTION(EWriteError, EInOutError);
ZV_DECLARE_EXCEPTION(EConvertError, Exception);
ZV_DECLARE_EXCEPTION(ECompressionError, Exception);
ZV_DECLARE_EXCEPTION(EDecompressionError, ECompressionError);
ZV_DECLARE_EXCEPTION(EHttpError, Exception);
ZV_DECLARE_EXCEPTION(EFtpError, Exception);

// The text of the current errno, as the system words it.
std::string SysErrorMessage(int errorCode);
