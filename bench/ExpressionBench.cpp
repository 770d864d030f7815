// Expression spectra over 16,384 channels against the same formula written
// as a loop, and the plain formula against muParser, a general-purpose
// expression library, evaluating the same arrays:
//   "S1*2+S2-0.5*S3": at most 3 times the loop, and faster than muParser;
//   "SM3(S1)*2+S2-0.5*S3" and "SM5(S1)*2+S2-0.5*S3": at most 1.5 times the
//   loop that smooths and computes the same;
//   "SQRT(S1)+LOG(S2+1)*2-EXP(-S3/1000)", the C library's functions in
//   every channel: reported against its loop.
// Each formula is checked first to give exactly what its loop gives. The
// plain formula and the one with functions, in the running program's event
// loop, take at most 1.3 times the same evaluation in a plain process.
#include "bench/PlainProcess.h"
#include "spectrum/Expression.h"

#include <QCoreApplication>

#ifdef PIVLAR_HAVE_MUPARSER
#include <muParser.h>
#endif

#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int kChannels = 16384;
std::vector<double> g_s1, g_s2, g_s3;

// The arithmetic after the smoothing (or alone), as one loop.
void Arithmetic(const double* s1, double* y)
{
    const double* s2 = g_s2.data();
    const double* s3 = g_s3.data();
    for (int i = 0; i < kChannels; ++i)
        y[i] = s1[i] * 2 + s2[i] - 0.5 * s3[i];
}

void Plain(double* y)
{
    Arithmetic(g_s1.data(), y);
}

void Functions(double* y)
{
    const double* s1 = g_s1.data();
    const double* s2 = g_s2.data();
    const double* s3 = g_s3.data();
    for (int i = 0; i < kChannels; ++i)
        y[i] = std::sqrt(s1[i]) + std::log(s2[i] + 1) * 2 - std::exp(-s3[i] / 1000);
}

void Smoothed3(double* y)
{
    std::copy(g_s1.begin(), g_s1.end(), y);
    const int f = 0, l = kChannels - 1;
    y[f] = (y[f] + y[f + 1] / 2.0) / 2.0;
    for (int i = f + 1; i < l; ++i)
        y[i] = (y[i] + (y[i - 1] + y[i + 1]) / 2.0) / 2.0;
    y[l] = (y[l] + y[l - 1] / 2.0) / 2.0;
    Arithmetic(y, y);
}

void Smoothed5(double* y)
{
    std::copy(g_s1.begin(), g_s1.end(), y);
    const int f = 0, l = kChannels - 1;
    y[f] = (6 * y[f] + 4 * y[f + 1] + y[f + 2]) / 16.0;
    y[f + 1] = (4 * y[f] + 6 * y[f + 1] + 4 * y[f + 2] + y[f + 3]) / 16.0;
    for (int i = f + 2; i <= l - 2; ++i)
        y[i] = (y[i - 2] + 4 * y[i - 1] + 6 * y[i] + 4 * y[i + 1] + y[i + 2]) / 16.0;
    y[l - 1] = (y[l - 3] + 4 * y[l - 2] + 6 * y[l - 1] + 4 * y[l]) / 16.0;
    y[l] = (y[l - 2] + 4 * y[l - 1] + 6 * y[l]) / 16.0;
    Arithmetic(y, y);
}

std::unique_ptr<CExpression> Compiled(const char* text)
{
    auto e = std::make_unique<CExpression>();
    e->SetText(text);
    e->SetOperands({{kChannels, g_s1.data(), nullptr},
                    {kChannels, g_s2.data(), nullptr},
                    {kChannels, g_s3.data(), nullptr}});
    if (e->Compile({"S1", "S2", "S3"}) != 0)
        return nullptr;
    return e;
}

// Pivlar's expression and its loop compute the same values.
bool Same(CExpression& e, void (*loop)(double*), const char* text)
{
    std::vector<double> engine(kChannels), hand(kChannels);
    if (e.Evaluate(0, kChannels - 1, engine.data(), 0) != 1) {
        std::fprintf(stderr, "%s did not evaluate\n", text);
        return false;
    }
    loop(hand.data());
    if (engine != hand) {
        std::fprintf(stderr, "%s and its loop differ\n", text);
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    std::mt19937 rng(4);
    std::uniform_real_distribution<double> counts(0.0, 5000.0);
    for (auto* v : {&g_s1, &g_s2, &g_s3}) {
        v->resize(kChannels);
        for (double& x : *v)
            x = counts(rng);
    }

    struct Form {
        const char* text;
        void (*loop)(double*);
        double maxToLoop;
    };
    const Form forms[] = {
        {"S1*2+S2-0.5*S3", Plain, 3.0},
        {"SM3(S1)*2+S2-0.5*S3", Smoothed3, 1.5},
        {"SM5(S1)*2+S2-0.5*S3", Smoothed5, 1.5},
        {"SQRT(S1)+LOG(S2+1)*2-EXP(-S3/1000)", Functions, 0.0},
    };
    constexpr std::size_t kPlain = 0, kFunctions = 3;
    std::vector<std::unique_ptr<CExpression>> expressions;
    benchratio::Works works;
    auto out = std::make_shared<std::vector<double>>(kChannels);
    for (const Form& f : forms) {
        expressions.push_back(Compiled(f.text));
        CExpression* e = expressions.back().get();
        if (!e || !Same(*e, f.loop, f.text))
            return 2;
        works.emplace_back(f.text, [e, out] {
            e->Evaluate(0, kChannels - 1, out->data(), 0);
            benchmark::DoNotOptimize(out->data());
        });
    }
    if (benchratio::PlainRequested(argc, argv))
        return benchratio::ServePlain(works);

    QCoreApplication app(argc, argv);
    const benchratio::Options options = benchratio::ParseOptions(argc, argv);
    benchratio::EventMachinery machinery;
    std::vector<benchratio::Timed> pivlar;
    std::vector<benchratio::Comparison> comparisons;
    for (std::size_t k = 0; k < std::size(forms); ++k) {
        const Form& f = forms[k];
        pivlar.push_back(machinery.InLoop(benchratio::Loop(works[k].second)));
        benchratio::Comparison c;
        c.work = std::string("expression ") + f.text + ", 16,384 channels";
        c.pivlar = {"Pivlar", pivlar.back()};
        c.loop = {"loop", benchratio::Loop([loop = f.loop, out] {
                      loop(out->data());
                      benchmark::DoNotOptimize(out->data());
                  })};
        c.maxToLoop = f.maxToLoop;
        comparisons.push_back(std::move(c));
    }

    benchratio::Comparison& plain = comparisons.front();
    plain.maxToPeer = 1.0;
#ifdef PIVLAR_HAVE_MUPARSER
    // The plain formula in muParser, channel by channel with the variables
    // bound to three numbers (its bulk mode, which binds them to the
    // arrays, runs tens of times slower on this build of it).
    struct MuParser {
        mu::Parser parser;
        double s1 = 0.0, s2 = 0.0, s3 = 0.0;
        void Evaluate(double* y)
        {
            for (int i = 0; i < kChannels; ++i) {
                s1 = g_s1[static_cast<std::size_t>(i)];
                s2 = g_s2[static_cast<std::size_t>(i)];
                s3 = g_s3[static_cast<std::size_t>(i)];
                y[i] = parser.Eval();
            }
        }
    };
    auto mu = std::make_shared<MuParser>();
    try {
        mu->parser.DefineVar("S1", &mu->s1);
        mu->parser.DefineVar("S2", &mu->s2);
        mu->parser.DefineVar("S3", &mu->s3);
        mu->parser.SetExpr("S1*2+S2-0.5*S3");
        std::vector<double> peer(kChannels), hand(kChannels);
        mu->Evaluate(peer.data());
        Plain(hand.data());
        for (int i = 0; i < kChannels; ++i)
            if (std::abs(peer[i] - hand[i]) > 1e-9 * (1.0 + std::abs(hand[i]))) {
                std::fprintf(stderr, "muParser computes another value at channel %d\n", i);
                return 2;
            }
    } catch (const mu::Parser::exception_type& e) {
        std::fprintf(stderr, "muParser: %s\n", e.GetMsg().c_str());
        return 2;
    }
    plain.peer = {"muParser", benchratio::Loop([mu, out] {
                      mu->Evaluate(out->data());
                      benchmark::DoNotOptimize(out->data());
                  })};
#else
    plain.missing = "muParser was not installed when this was built (scripts/bootstrap --bench)";
#endif
    benchratio::PlainProcess plainProcess;
    for (std::size_t k : {kPlain, kFunctions})
        comparisons.push_back(plainProcess.Against(comparisons[k].work, works[k].first, pivlar[k]));
    return benchratio::RunInEventLoop(comparisons, options, machinery);
}
