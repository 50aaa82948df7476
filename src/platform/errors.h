#pragma once

#include <QString>

#include <stdexcept>

namespace tarnwick {

// An error raised by a handler of ours. The handler guard shows its message in the error box and
// skips the rest of the handler; the program goes on.
class Exception : public std::runtime_error {
public:
    explicit Exception(const QString& message);
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

// A text that should have held a number did not.
class ConvertError : public Exception {
public:
    using Exception::Exception;
};

// Reads a whole number the way the original program's conversion did: optional blanks in front,
// an optional sign, decimal digits, or hexadecimal after "$" or "0x"; the value must fit 32 bits.
// Anything else raises ConvertError "'<text>' is not a valid integer value".
int StrToInt(const QString& text);

} // namespace tarnwick
