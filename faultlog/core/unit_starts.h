#pragma once
// Each unit of the library counts how often it was started: a static object of the unit's
// source file raises the count at start-up and lowers it at shutdown. Nothing else happens then.

namespace faultlog {

class TUnitStarts {
public:
    explicit TUnitStarts(int& counter) : counter_(counter) { ++counter_; }
    ~TUnitStarts() { --counter_; }
    TUnitStarts(const TUnitStarts&) = delete;
    TUnitStarts& operator=(const TUnitStarts&) = delete;

private:
    int& counter_;
};

} // namespace faultlog
