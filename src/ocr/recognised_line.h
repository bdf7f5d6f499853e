// The text a line recogniser gives, made to look like a line of the cloud
// service's reply.
#pragma once

#include <string>
#include <string_view>

namespace qa {

// `utf8` is the recogniser's text of one line. Line breaks and surrounding
// spaces go; a space next to a Chinese character or Chinese punctuation
// (the recogniser puts one between every pair) goes too, while a space
// between two Latin words or numbers stays. In a line with Chinese text, the
// ASCII ? ! , : ; become their full-width forms ("NBA?" becomes "NBA？"),
// except between two digits (1,000).
std::string CleanRecognisedLine(std::string_view utf8);

}  // namespace qa
