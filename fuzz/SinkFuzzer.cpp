// CSink::Invoke with arbitrary identifiers and DISPPARAMS: argument counts, VARTYPEs (BYREF ones
// too), null BSTRs, BSTRs with NULs inside and invalid UTF-16. Checks the result, puArgErr and
// the texts that reach the event operations.
#include "Platform/Win32/Win32.h"

#include "CSink.h"
#include "FuzzInput.h"
#include "FuzzSupport.h"

#include <string>
#include <vector>

namespace {

using zelk::fuzz::Check;

// Builds one DISPPARAMS from the input, passes it to CSink::Invoke and works out on its own what
// must come of it. RecordingSink overrides the event operations and stores in Delivered which one
// ran and with what. The harness then derives the expected outcome in a fixed order: unknown
// identifier, too few arguments, first argument of a wrong type, well-formed event. For a
// well-formed event ExpectedText encodes the BSTRs separately, for comparison with the delivered
// texts. The BSTRs are freed only after these comparisons, which still read them.
struct Delivered {
    int operation = 0;  // the identifier of the event operation that ran, 0 for none
    std::vector<std::string> texts;
    int status = 0;
};

// The number that each override passes to Record must be the DISPID of that event, as the harness
// compares it with the id given to Invoke and picks the needed arguments by it.
class RecordingSink : public morv::CSink {
public:
    Delivered delivered;
    void OnRecvLocalMsg(const std::string& a, const std::string& b, const std::string& c) override
    {
        Record(2, {a, b, c});
    }
    void OnRecvUserMsg(const std::string& a, const std::string& b) override { Record(4, {a, b}); }
    void OnRecvServerMsg(const std::string& a) override { Record(3, {a}); }
    void StatusChanged(int status) override
    {
        Record(1, {});
        delivered.status = status;
    }

private:
    void Record(int operation, std::vector<std::string> texts)
    {
        // Operation 0 stands for none, so a second event in the same Invoke is caught here. This
        // needs a new sink for each run.
        Check(delivered.operation == 0, "two event operations ran for one Invoke");
        delivered.operation = operation;
        delivered.texts = std::move(texts);
    }
};

// The UTF-8 of a wide text up to its first NUL, when every unit is a valid character; false
// for lone surrogates and values beyond U+10FFFF, whose replacement is the converter's.
bool ExpectedText(const wchar_t* text, std::string& out)
{
    // A null text counts as an empty one and succeeds, as a null BSTR means an empty string.
    out.clear();
    if (!text) return true;
    for (const wchar_t* p = text; *p; ++p) {
        uint32_t cp = static_cast<uint32_t>(*p);
        // Reading p[1] stays within the text, since *p is not the terminator. With 16-bit units,
        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600; the low half is then skipped.
        if (sizeof(wchar_t) == 2 && cp >= 0xD800 && cp <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<uint32_t>(p[1]) - 0xDC00);
            ++p;
        } else if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
            // The text built so far stays in out, so a caller must not use it after false.
            return false;
        }
        // The number of bytes follows from the code point's range, and the shifts bind tighter
        // than the ors. For example 0xE9 becomes C3 A9, and 0x1F600 becomes F0 9F 98 80.
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | cp >> 6);
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | cp >> 12);
            out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | cp >> 18);
            out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return true;
}

// VT_BSTR stands here twice to make well-formed events likelier: of the 240 choice values that use
// this table of 12, each slot gets 20 and a plain BSTR 40.
const VARTYPE kTypes[] = {VT_BSTR, VT_BSTR, VT_I4, VT_EMPTY, VT_NULL, VT_I2, VT_BOOL, VT_UI4, VT_INT,
                          VT_BSTR | VT_BYREF, VT_I4 | VT_BYREF, VT_VARIANT | VT_BYREF};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zelk::fuzz::FuzzInput in(data, size);
    const uint8_t idChoice = in.Byte();
    // Values below 200 give 0 to 5, that is the four events and an unknown identifier on either
    // side; the rest take any 32-bit value.
    const DISPID id = idChoice < 200 ? static_cast<DISPID>(idChoice % 6) : static_cast<DISPID>(in.U32());
    const UINT count = in.Byte() % 5;
    const bool noArray = in.Byte() % 16 == 0;

    std::vector<VARIANT> args(count);
    // Holds only what SysAllocStringLen returned, so the freeing loop never touches a number or a
    // by-reference address stored in a VARIANT.
    std::vector<BSTR> owned;
    // Targets for the by-reference arguments. They are shared by the arguments and outlive the
    // call to Invoke.
    BSTR byrefText = nullptr;
    LONG byrefNumber = 0;
    VARIANT byrefVariant{};
    for (VARIANT& arg : args) {
        const uint8_t choice = in.Byte();
        arg = VARIANT{};
        V_VT(&arg) = choice < 240 ? kTypes[choice % (sizeof kTypes / sizeof kTypes[0])] : static_cast<VARTYPE>(in.U32());
        // The branches look at the type itself and not at the choice, so a VT_BSTR that comes from
        // the arbitrary value also gets a proper BSTR.
        if (V_VT(&arg) == VT_BSTR) {
            if (in.Byte() % 8 == 0) {
                V_BSTR(&arg) = nullptr;
            } else {
                const std::wstring text = in.Wide(12);
                // The length is passed explicitly, so NULs inside the text are kept in the BSTR.
                V_BSTR(&arg) = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
                owned.push_back(V_BSTR(&arg));
            }
        } else if (V_VT(&arg) == VT_I4) {
            V_I4(&arg) = static_cast<LONG>(in.U32());
        } else if (V_VT(&arg) == (VT_BSTR | VT_BYREF)) {
            arg.byref = &byrefText;
        } else if (V_VT(&arg) == (VT_I4 | VT_BYREF)) {
            arg.byref = &byrefNumber;
        } else if (V_VT(&arg) == (VT_VARIANT | VT_BYREF)) {
            arg.byref = &byrefVariant;
        } else {
            // For a type that means a pointer this number is no valid address, so Invoke has to
            // decide by the type before it uses the value.
            arg.llVal = static_cast<LONGLONG>(in.U32());
        }
    }
    DISPPARAMS params{};
    // With noArray the pointer is null while cArgs still gives the count, so the two can disagree.
    params.rgvarg = noArray || args.empty() ? nullptr : args.data();
    params.cArgs = count;
    const bool withArgErr = in.Byte() % 4 != 0;
    // No argument index can equal this, as there are at most four arguments, so an untouched
    // argErr can be recognised.
    const UINT sentinel = 0xA5A5A5A5u;
    UINT argErr = sentinel;

    RecordingSink sink;
    const HRESULT hr =
        sink.Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, withArgErr ? &argErr : nullptr);

    // What the event needs: how many arguments of which type.
    UINT needed = 0;
    VARTYPE type = VT_BSTR;
    switch (id) {
    case 1: needed = 1; type = VT_I4; break;
    case 2: needed = 3; break;
    case 3: needed = 1; break;
    case 4: needed = 2; break;
    default: break;
    }
    // A null array offers no arguments, whatever cArgs says.
    const UINT available = params.rgvarg ? count : 0;
    if (needed == 0) {
        Check(hr == S_OK && sink.delivered.operation == 0 && argErr == sentinel, "an unknown identifier");
    } else if (available < needed) {
        // Only a shortage is an error: three arguments for an event that needs one are accepted,
        // and the surplus ones are not examined.
        Check(hr == DISP_E_BADPARAMCOUNT && sink.delivered.operation == 0 && argErr == sentinel, "too few arguments");
    } else {
        // The value needed means that no mismatch was found. For event 2 with BSTR, I4, BSTR the
        // loop stops with 1, the index that argErr must then hold.
        UINT mismatch = needed;
        for (UINT i = 0; i < needed && mismatch == needed; ++i) {
            if (V_VT(&args[i]) != type) mismatch = i;
        }
        if (mismatch < needed) {
            Check(hr == DISP_E_TYPEMISMATCH && sink.delivered.operation == 0, "an argument of another type");
            Check(argErr == (withArgErr ? mismatch : sentinel), "puArgErr names the first mismatch");
        } else {
            Check(hr == S_OK && sink.delivered.operation == id && argErr == sentinel, "a well-formed event");
            if (id == 1) {
                Check(sink.delivered.status == static_cast<int>(V_I4(&args[0])), "the status arrives unchanged");
            } else {
                Check(sink.delivered.texts.size() == needed, "every text is delivered");
                // Text i is expected from args[i], in array order. Each must be valid UTF-8, but
                // the exact text is compared only where ExpectedText can tell it.
                for (UINT i = 0; i < needed; ++i) {
                    const std::string& got = sink.delivered.texts[i];
                    Check(zelk::fuzz::IsValidUtf8(got), "a delivered text is not UTF-8");
                    std::string expected;
                    if (ExpectedText(V_BSTR(&args[i]), expected)) {
                        Check(got == expected, "text " + std::to_string(i) + " differs: " + got);
                    }
                }
            }
        }
    }
    for (BSTR text : owned) SysFreeString(text);
    return 0;
}
