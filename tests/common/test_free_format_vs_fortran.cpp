// The free-format reader against gfortran's list-directed READ. A plan of
// generated reads (mixed integer, real and logical targets) goes through the
// Fortran comparator once, from one data file and from one-line texts, and
// every target must come back with the same value, bit for bit; a text that
// gfortran cannot read must be refused by the reader too.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/free_format.h"
#include "common/run_errors.h"
#include "common/units.h"
#include "support/test_io.h"

namespace {

enum class K { Int, Real, Logical };

// The order of the targets of one read, as the comparator's shapes give it.
std::vector<K> targetKinds(int shape, int n) {
    static const std::vector<std::vector<K>> unit = {
        {K::Int}, {K::Real}, {K::Logical}, {K::Int, K::Real, K::Logical}, {K::Real, K::Int},
        {K::Logical, K::Real}, {K::Real, K::Real, K::Int, K::Logical, K::Logical}};
    std::vector<K> kinds;
    for (int j = 0; j < n; ++j)
        for (K k : unit[static_cast<std::size_t>(shape - 1)]) kinds.push_back(k);
    return kinds;
}

// The targets of one read with the values the comparator gives them beforehand:
// integer j holds -1000 - j, real j holds -(j + 0.25) * 1e10, logical j is true when j is even.
struct Targets {
    std::array<int, 401> iv{};
    std::array<double, 401> xv{};
    std::array<bool, 401> lv{};
    std::vector<lf::FreeTarget> list;
    std::vector<K> kinds;

    Targets(int shape, int n) : kinds(targetKinds(shape, n)) {
        for (int j = 1; j <= 400; ++j) {
            iv[j] = -1000 - j;
            xv[j] = -(j + 0.25) * 1e10;
            lv[j] = j % 2 == 0;
        }
        std::size_t ni = 0, nx = 0, nl = 0;
        for (K k : kinds) {
            if (k == K::Int) list.emplace_back(iv[++ni]);
            if (k == K::Real) list.emplace_back(xv[++nx]);
            if (k == K::Logical) list.emplace_back(lv[++nl]);
        }
    }
    // The values in the comparator's notation, one line per target.
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        std::size_t ni = 0, nx = 0, nl = 0;
        for (K k : kinds) {
            if (k == K::Int) out.push_back("I " + std::to_string(iv[++ni]));
            if (k == K::Real) out.push_back("R " + std::to_string(std::bit_cast<std::int64_t>(xv[++nx])));
            if (k == K::Logical) out.push_back(std::string("L ") + (lv[++nl] ? 'T' : 'F'));
        }
        return out;
    }
};

struct Op {
    bool fromText;
    int shape, n;
    std::string text;   // the lines of a file read, or the one-line text
    bool expectError = false;
};

class Generator {
public:
    explicit Generator(std::uint64_t seed) : rng_(seed) {}

    int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    bool chance(double p) { return std::bernoulli_distribution(p)(rng_); }
    template <class T> const T& pick(const std::vector<T>& v) {
        return v[static_cast<std::size_t>(uniform(0, static_cast<int>(v.size()) - 1))];
    }

    std::string integer() {
        std::string s = sign();
        switch (uniform(0, 5)) {
        case 0: s += std::to_string(uniform(0, 9)); break;
        case 1: s = (chance(0.5) ? "-" : "") + std::to_string(INT_MAX); break;
        case 2: s = chance(0.5) ? "-2147483648" : "+2147483647"; break;
        case 3:   // leading zeros
            s += std::string(static_cast<std::size_t>(uniform(1, 3)), '0') + std::to_string(uniform(0, 99999));
            break;
        default: s += std::to_string(uniform(0, INT_MAX)); break;
        }
        return s;
    }

    // Sign, digits with the point anywhere (or none), an exponent with any of
    // E e D d; kept within the normal range of a double.
    std::string real() {
        if (chance(0.1)) return integer();
        for (;;) {
            std::string digits;
            const int nd = uniform(1, 21);
            for (int k = 0; k < nd; ++k) digits += static_cast<char>('0' + uniform(0, 9));
            std::string s = sign();
            const int point = uniform(-1, nd);   // -1: no point
            if (point < 0) s += digits;
            else s += digits.substr(0, static_cast<std::size_t>(point)) + '.' +
                      digits.substr(static_cast<std::size_t>(point));
            if (point < 0 || chance(0.6)) {
                if (point < 0 && chance(0.3)) return s;   // digits only, read as a real
                s += "EeDd"[uniform(0, 3)];
                s += sign();
                const int e = chance(0.7) ? uniform(0, 40) : uniform(0, 300);
                if (chance(0.2)) s += '0';
                s += std::to_string(e);
            }
            std::string c = s;
            for (char& ch : c) if (ch == 'D' || ch == 'd') ch = 'e';
            const double v = std::strtod(c.c_str(), nullptr);
            if (v == 0.0 || (std::isfinite(v) && std::fabs(v) > 1e-290 && std::fabs(v) < 1e290)) return s;
        }
    }

    std::string logical() {
        static const std::vector<std::string> forms = {"T", "F", "t", "f", ".TRUE.", ".FALSE.", ".true.",
                                                       ".false.", "TRUE", "FALSE", ".T.", ".f.", ".t",
                                                       "True", "false", "F."};
        return pick(forms);
    }

    std::string value(K k) { return k == K::Int ? integer() : k == K::Real ? real() : logical(); }

    // A token the target cannot take.
    std::string bad(K k) {
        static const std::vector<std::string> notInt = {"1.5", "1e3", "abc", "+", "-", "--1", "1-", "T",
                                                        "99999999999", "0*1", "1.", ".5", "2147483648"};
        static const std::vector<std::string> notReal = {"abc", "1.2.3", "1e", "e5", "+", ".", "1.5x",
                                                         "T", "1e+", "--1", "1d", "0*2.5", "x*2"};
        static const std::vector<std::string> notLogical = {"5", "x", ".", "..T", "1.5", "-T", "*T"};
        return pick(k == K::Int ? notInt : k == K::Real ? notReal : notLogical);
    }

    // The text of one read of the given targets. lineEnds: the read may take
    // several lines.
    std::string read(const std::vector<K>& kinds, bool lineEnds, bool& expectError) {
        const std::size_t count = kinds.size();
        const bool slash = chance(0.15);
        const std::size_t stop = slash ? static_cast<std::size_t>(uniform(0, static_cast<int>(count))) : count;
        const bool spoil = !lineEnds && chance(0.25);
        const std::size_t spoilAt =
            spoil && stop > 0 ? static_cast<std::size_t>(uniform(0, static_cast<int>(stop) - 1)) : count;
        const bool cutShort = !lineEnds && !spoil && !slash && chance(0.1);
        expectError = (spoil && spoilAt < count) || cutShort;

        std::vector<std::string> tokens;
        for (std::size_t k = 0; k < stop;) {
            if (k == spoilAt) { tokens.push_back(bad(kinds[k])); ++k; continue; }
            std::size_t r = 1;
            if (chance(0.15)) {
                r = static_cast<std::size_t>(uniform(1, 4));
                const bool last = !slash;
                // The group takes one value for targets of one kind: gfortran
                // refuses a repeated value that spans an integer and a real.
                std::size_t j = k;
                while (j < stop && j < k + r && j != spoilAt && compatible(kinds[k], kinds[j])) ++j;
                const std::size_t got = j - k;
                if (got < r && !(last && j == stop && chance(0.5))) r = got;
                // (a repeat count beyond the last target is allowed: the surplus is ignored)
                if (chance(0.3)) tokens.push_back(std::to_string(r) + "*");
                else tokens.push_back(std::to_string(r) + "*" + value(kinds[k]));
                k += std::min(r, got);
                if (got < r) k = stop;
                continue;
            }
            tokens.push_back(chance(0.1) ? std::string() : value(kinds[k]));
            ++k;
        }
        if (cutShort && !tokens.empty()) tokens.pop_back();

        std::string s;
        // A blank line before the values is skipped (but see separator()).
        if (lineEnds && chance(0.05) && !(tokens.empty() || tokens[0].empty())) s += "\n";
        if (chance(0.2)) s += " ";
        bool afterLong = false;   // the last value was a long logical (nulls since then)
        for (std::size_t t = 0; t < tokens.size(); ++t) {
            s += tokens[t];
            if (!tokens[t].empty()) afterLong = longLogical(tokens[t]);
            if (t + 1 == tokens.size()) break;
            // A null that opens the read is followed as if a null came next.
            const bool beforeNull = tokens[t + 1].empty() || (t == 0 && tokens[0].empty());
            s += separator(tokens[t].empty(), beforeNull, lineEnds, afterLong);
        }
        if (slash) {
            // gfortran reads on past a slash straight after a long logical
            // ("FALSE/"), and past one that opens a line when something
            // follows it on that line; neither is generated.
            if (!tokens.empty())
                s += afterLong && !tokens.back().empty() ? pick(std::vector<std::string>{" ", ",", " , "})
                                                         : pick(std::vector<std::string>{"", " ", ",", " , "});
            const std::size_t last = s.find_last_not_of(' ');
            const bool opensLine = last != std::string::npos && s[last] == '\n';
            s += "/";
            if (!opensLine && chance(0.5)) s += pick(junk());
        } else {
            if (!tokens.empty() && tokens.back().empty()) s += ",";   // a null at the end needs its comma
            if (!cutShort && chance(0.4)) s += pick(std::vector<std::string>{" ", ","}) + pick(junk());
        }
        return s;
    }

private:
    std::mt19937_64 rng_;

    std::string sign() { return chance(0.5) ? "" : chance(0.5) ? "-" : "+"; }

    static bool compatible(K a, K b) { return a == b; }

    // A logical written with more than its letter and no leading point
    // ("TRUE", "F.", "2*false").
    static bool longLogical(const std::string& token) {
        const std::string v = token.substr(token.find('*') == std::string::npos ? 0 : token.find('*') + 1);
        return v.size() > 1 && (v[0] == 'T' || v[0] == 't' || v[0] == 'F' || v[0] == 'f');
    }

    // The separator between two tokens; a null token needs a comma on either
    // side. gfortran strays from the rules of the format in two places, which
    // are therefore not generated (the reader keeps to the rules there):
    // - a comma that opens a line after a value or at the start of a read,
    //   with a line end after it, swallows the next comma too ("5<line end>,
    //   <line end>,7" gives 5 and 7, no null), so a null that opens the read
    //   is followed by a separator of the same kind as one before a null;
    // - after a long logical a blank before a comma adds a null ("TRUE ,F"
    //   reads a null before the F) and a line end after a comma loses one
    //   ("TRUE,<line end>,F").
    std::string separator(bool thisNull, bool nextNull, bool lineEnds, bool afterLongLogical) {
        static const std::vector<std::string> anyAfter = {" ", "   ", ",", " ,", ", ", "\n", " \n ", ",\n",
                                                          "\n\n", "\n,"};
        static const std::vector<std::string> commaAfterNull = {",",   " ,",  ", ", " , ",
                                                                ",\n", "\n,", " ,\n  "};
        static const std::vector<std::string> commaBeforeNull = {",", " ,", ", ", " , ", ",\n", " ,\n  "};
        static const std::vector<std::string> longAny = {" ", "   ", ",", ", ", "\n", "\n\n"};
        static const std::vector<std::string> longComma = {",", ", "};
        const std::vector<std::string>& from =
            afterLongLogical ? (thisNull || nextNull ? longComma : longAny)
                             : nextNull ? commaBeforeNull : thisNull ? commaAfterNull : anyAfter;
        for (;;) {
            const std::string& s = pick(from);
            if (lineEnds || s.find('\n') == std::string::npos) return s;
        }
    }

    static const std::vector<std::string>& junk() {
        static const std::vector<std::string> j = {"123 abc", "7", "1.5 T", "/", "rest of the line", ",,", "x/y", "*"};
        return j;
    }
};

struct Plan {
    std::vector<Op> ops;
    std::string data;   // the data file of the file reads
};

Plan buildPlan() {
    Generator g(0x1f2e3d4c);
    Plan p;
    for (int k = 0; k < 3000; ++k) {
        Op op;
        op.fromText = k % 2 == 1;
        op.shape = g.uniform(1, 7);
        op.n = g.chance(0.1) ? g.uniform(10, 40) : g.uniform(1, 6);
        const auto kinds = targetKinds(op.shape, op.n);
        op.text = g.read(kinds, !op.fromText, op.expectError);
        if (!op.fromText) p.data += op.text + "\n";
        p.ops.push_back(op);
    }
    // One read past the end of the file.
    p.ops.push_back({false, 1, 1, "", true});
    return p;
}

// The comparator's output: per read, the status and the lines of the targets.
struct Outcome {
    int status = 0;
    std::vector<std::string> lines;
};

std::vector<Outcome> parseOutcomes(const std::string& path) {
    std::ifstream f(path);
    std::vector<Outcome> out;
    std::string line;
    while (std::getline(f, line)) {
        if (line.rfind("S ", 0) == 0) out.push_back({std::stoi(line.substr(2)), {}});
        else if (!out.empty()) out.back().lines.push_back(line);
    }
    return out;
}

TEST(FreeFormatVsFortran, ReadsAsGfortranListDirectedReadDoes) {
    const std::string exe = LF_FORTRAN_READ_FREE;
    if (exe.empty() || !std::filesystem::exists(exe))
        GTEST_SKIP() << "gfortran comparator not built (is gfortran installed?): '" << exe << "'";

    const Plan plan = buildPlan();
    lf::test::TestIo t;
    std::string planText;
    for (const auto& op : plan.ops) {
        planText += std::string(op.fromText ? "T " : "F ") + std::to_string(op.shape) + " " +
                    std::to_string(op.n) + "\n";
        if (op.fromText) planText += op.text + "\n";
    }
    const auto dataPath = t.dir.write("data.txt", plan.data);
    const auto outPath = t.dir.file("out.txt");
    lf::test::RunSetup comparator;
    comparator.program = exe;
    comparator.keyboard = planText;
    comparator.screen = outPath;
    const lf::test::ExeResult r = lf::test::runExe({dataPath}, comparator);
    ASSERT_EQ(r.status, 0) << exe << ": " << r.err;
    const auto theirs = parseOutcomes(outPath);
    ASSERT_EQ(theirs.size(), plan.ops.size()) << "the comparator stopped early";

    t.input(10, plan.data);
    lf::InputUnit& u = lf::inputUnit(t.io, 10);
    int bad = 0;
    auto report = [&](std::size_t k, const std::string& what) {
        if (++bad <= 20)
            ADD_FAILURE() << "read " << k << (plan.ops[k].fromText ? " of the text" : " from the file")
                          << " (shape " << plan.ops[k].shape << ", n " << plan.ops[k].n << "):\n["
                          << plan.ops[k].text << "]\n" << what;
    };
    int errorsSeen = 0;
    for (std::size_t k = 0; k < plan.ops.size(); ++k) {
        const Op& op = plan.ops[k];
        Targets tg(op.shape, op.n);
        bool failed = false;
        std::string why;
        try {
            if (op.fromText) lf::readFreeText(op.text, u, tg.list);
            else lf::readFree(u, tg.list);
        } catch (const lf::IoError& e) {
            failed = true;
            why = e.what();
        }
        const Outcome& o = theirs[k];
        if ((o.status != 0) != failed) {
            report(k, "gfortran status " + std::to_string(o.status) + ", reader " +
                          (failed ? "refused it: " + why : std::string("read it")));
            continue;
        }
        // The generator's own idea of what must fail keeps the comparison honest.
        if (failed != op.expectError) report(k, "expected " + std::string(op.expectError ? "an error" : "a value"));
        if (failed) { ++errorsSeen; continue; }
        const auto mine = tg.lines();
        if (mine != o.lines) {
            std::ostringstream d;
            for (std::size_t q = 0; q < std::max(mine.size(), o.lines.size()); ++q) {
                const std::string a = q < o.lines.size() ? o.lines[q] : "-", b = q < mine.size() ? mine[q] : "-";
                if (a != b) d << "target " << q + 1 << ": gfortran " << a << ", reader " << b << "\n";
            }
            report(k, d.str());
        }
    }
    EXPECT_EQ(bad, 0);
    EXPECT_GT(errorsSeen, 100) << "the plan should hold unreadable texts too";
}

} // namespace
