#pragma once
// Shows the first run's administrator on the start screen once: a console started
// from a desktop launcher has no terminal to print the password on, and the log is
// no place for it.
#include "platform/scene/Component.h"

#include <string>

namespace ZELK {

class FirstRunNotice : public Platform::Component {
    PLATFORM_COMPONENT(FirstRunNotice)

public:
    static constexpr const char* title = "ADMINISTRATOR CREATED";

    FirstRunNotice() = default;
    FirstRunNotice(std::string email, std::string password)
        : _email(std::move(email)), _password(std::move(password)) { }

    static std::string Description(const std::string& email, const std::string& password);

protected:
    void OnUpdate() override;

private:
    std::string _email;
    std::string _password;
};

}
