// Installing a process-wide service (a fake, or nullptr for the real one)
// for one scope.
#pragma once

#include <functional>
#include <typeinfo>

namespace testing_support {

// Every test executable checks, as each test ends, that the services it knows
// hold what they held before the test; a service left installed fails that
// test and is put back, so it cannot crash the next. `putBack` installs the
// expected one and says whether it was there. The first check named for a
// service counts.
void checkAtEveryTestEnd(const char* service, std::function<bool()> putBack);
void checkEveryServiceAtTestEnd();

template <class Service>
void checkAtEveryTestEnd(Service* expected = nullptr)
{
    checkAtEveryTestEnd(typeid(Service).name(), [expected] { return Service::install(expected) == expected; });
}

// Installs `service` for the guard's life and puts back the one before when
// the scope ends, however it ends: a failed ASSERT returns early, and a fake
// left behind on a dead stack frame would crash every later test.
template <class Service>
class Installed {
public:
    explicit Installed(Service* service)
        : previous_(Service::install(service))
    {
        [[maybe_unused]] static const bool checked = (checkAtEveryTestEnd<Service>(), true);
    }
    explicit Installed(Service& service)
        : Installed(&service)
    {
    }
    ~Installed() { Service::install(previous_); }
    Installed(const Installed&) = delete;
    Installed& operator=(const Installed&) = delete;

private:
    Service* previous_;
};

} // namespace testing_support
