#pragma once

#include <string_view>

namespace zorvale {

// Why a typed answer that was not taken was refused, so that the user is told what is wrong
// with it.
enum class AnswerRefusal {
    NotTaken,         // not a number, or a number the box does not take (a month of 13)
    TooLarge,         // a number beyond the largest value of its type
    TooFarBelowZero,  // a number below the lowest value of its type
    TooCloseToZero,   // a number other than 0 nearer to 0 than its type can hold
};

// For an answer to be held in double (or, with `single`, in single) precision.
AnswerRefusal WhyRefused(std::string_view answer, bool single);

}  // namespace zorvale
