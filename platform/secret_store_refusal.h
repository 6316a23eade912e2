#pragma once
// Why a credential store request cannot be made at all (shared by the stores of each system).
#include <QObject>

#include <string_view>

#include "platform/secret_store.h"

namespace tarvo {

// Ok when it can: a non-empty user name, a QCoreApplication and a context object.
SecretStatus secretRequestRefusal(std::string_view user, const QObject* context);

}  // namespace tarvo
