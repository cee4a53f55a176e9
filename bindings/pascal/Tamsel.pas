{
  Tamsel for Pascal hosts (Free Pascal 3 and Delphi).

  The declarations of the four modules a host loads, with the records and
  types of their boundary, as the C headers of include/tamsel/ declare them:

    Tamsel       the twelve routines                      (tamsel/tamsel.h)
    TamselMM     the shared memory manager                (tamsel/tamsel_mm.h)
    KervProc     HexToInt                                 (tamsel/kervproc.h)
    TamselHost   the failure-safe C surface               (tamsel/tamsel_host.h)

  The headers are the reference for what each routine does; this unit
  restates only their layout: record fields in the order, size and
  alignment of the C records, routine and field names as there (a field
  named after a Pascal keyword is escaped: &end), parameters in the same
  order.  tests/pascal_test.sh compares the sizes and offsets of the records
  with the C compiler's, and the routine names with the headers.

  Calling convention: stdcall on 32-bit Windows, the platform's C convention
  everywhere else (64-bit Windows has only the one).

  Libraries: Tamsel.dll, TamselMM.dll, KervProc.dll, TamselHost.dll on
  Windows, found beside the program; libTamsel.so, ... on other systems,
  linked by name (Free Pascal passes -lTamsel etc. to the linker: give the
  folder with -Fl, and a run-time search path with -k-rpath=... or set
  LD_LIBRARY_PATH).

  Texts and tables.  A TTamselText points at the first character of a
  counted text (NIL is the empty text); the 32-bit length lies in the four
  bytes before it, a 32-bit reference count in the four before those (the
  TTamselBlockHeader).  A TTamselTable points at the first TTamselMacro record
  (NIL is the empty table), with the entry count at -4 and the reference
  count at -8.  Every block comes from the shared memory manager; a host
  makes texts and tables with tamsel_text_make and tamsel_table_append and
  gives them up with tamsel_text_release and tamsel_table_release.  These
  are not the compiler's own AnsiString or dynamic arrays (whose headers and
  memory managers differ): TamselString and TamselMakeText below convert.

  Failures.  The twelve routines of Tamsel raise on a failure: a C++
  exception on Linux, which no Pascal code can catch, and the structured
  exception TAMSEL_EXCEPTION_CODE on Windows (an EExternal in a Pascal
  host).  A Pascal host therefore calls the tamsel_* functions of
  TamselHost, which do what the routines of the same name do and return a
  TTamselStatus instead; the twelve are declared for hosts that call them
  where nothing can fail, or on Windows with an exception handler.

  Variables passed by address.  Where C takes the address of a text or table
  variable the Pascal declaration takes a var parameter; C's NULL address is
  PTamselText(nil)^ (or PTamselTable(nil)^) there.  Results written through
  an address are out parameters.  Script files and walkers are pointers.
}
unit Tamsel;

{$IFDEF FPC}
  {$MODE DELPHI}
  {$PACKRECORDS C}
{$ELSE}
  {$ALIGN 8}
{$ENDIF}
{$IF DEFINED(MSWINDOWS) AND (DEFINED(CPU386) OR DEFINED(CPUX86))}
  {$DEFINE TAMSEL_STDCALL}
{$IFEND}

interface

const
{$IFDEF MSWINDOWS}
  TamselLib = 'Tamsel.dll';
  TamselMMLib = 'TamselMM.dll';
  KervProcLib = 'KervProc.dll';
  TamselHostLib = 'TamselHost.dll';
{$ELSE}
  TamselLib = 'Tamsel';
  TamselMMLib = 'TamselMM';
  KervProcLib = 'KervProc';
  TamselHostLib = 'TamselHost';
{$ENDIF}

{ ---- Texts and tables (tamsel/tamsel.h) ----------------------------------- }

type
  TTamselText = PAnsiChar;
  PTamselText = ^TTamselText;

  { One macro: its name, exactly as it must appear in a text, and its value. }
  TTamselMacro = record
    Name: TTamselText;
    Value: TTamselText;
  end;
  PTamselMacro = ^TTamselMacro;

  { A macro table: pointer to the first record, NIL when empty. }
  TTamselTable = PTamselMacro;
  PTamselTable = ^TTamselTable;

  { Reference count and length (or entry count) in front of every text and
    table block: the pointer handed around points just behind it. }
  TTamselBlockHeader = record
    refcount: Int32;
    length: Int32;
  end;
  PTamselBlockHeader = ^TTamselBlockHeader;

const
  { The most entries a table may hold (indices 0 to 32767). }
  TAMSEL_MAX_TABLE = 32768;

{ ---- Script file ---------------------------------------------------------- }

const
  TAMSEL_FILE_CLOSED = 0;
  TAMSEL_FILE_INPUT = 1;
  TAMSEL_FILE_OUTPUT = 2;

type
  PTamselScriptFile = ^TTamselScriptFile;

  { Refills the buffer of the file; see TamselRefill in tamsel/tamsel.h. }
  TTamselRefill = function(AFile: PTamselScriptFile): Int32;
    {$IFDEF TAMSEL_STDCALL}stdcall{$ELSE}cdecl{$ENDIF};

  { The host's open script file, whose read position host and library share
    (buffer[pos]).  tamsel_script_open and tamsel_script_open_memory open one;
    a host may also fill the record itself with a refill of its own. }
  TTamselScriptFile = record
    mode: Int32;           { TAMSEL_FILE_CLOSED, _INPUT or _OUTPUT }
    crlf: Int32;           { non-zero: CR LF mode, character 26 ends the input }
    buffer: PAnsiChar;     { buffered bytes of the source }
    pos: UInt32;           { next byte to read: buffer[pos] }
    &end: UInt32;          { one past the last buffered byte }
    at_end: Int32;         { set by refill once the source has no more bytes }
    last_error: Int32;     { code of a failure not yet reported, 0 for none }
    lines_read: UInt32;    { lines read so far, by host and library }
    refill: TTamselRefill; { fills the buffer }
    source: Pointer;       { the refill's own handle }
    source_data: NativeInt; { further data of the refill's own }
  end;

{ ---- Variant value -------------------------------------------------------- }

const
  TAMSEL_VT_EMPTY = 0;
  TAMSEL_VT_NULL = 1;
  TAMSEL_VT_I2 = 2;
  TAMSEL_VT_I4 = 3;
  TAMSEL_VT_R4 = 4;
  TAMSEL_VT_R8 = 5;
  TAMSEL_VT_CURRENCY = 6;
  TAMSEL_VT_DATE = 7;
  TAMSEL_VT_WIDE_TEXT = 8;
  TAMSEL_VT_DISPATCH = 9;
  TAMSEL_VT_ERROR = 10;
  TAMSEL_VT_BOOL = 11;
  TAMSEL_VT_VARIANT = 12;
  TAMSEL_VT_UNKNOWN = 13;
  TAMSEL_VT_DECIMAL = 14;
  TAMSEL_VT_I1 = 16;
  TAMSEL_VT_UI1 = 17;
  TAMSEL_VT_UI2 = 18;
  TAMSEL_VT_UI4 = 19;
  TAMSEL_VT_I8 = 20;
  TAMSEL_VT_TEXT = 256; { an 8-bit TTamselText }

type
  { A wide text: pointer to the first 16-bit character, 32-bit byte length at
    -4, NIL for the empty one (on Windows the system's automation string). }
  TTamselWideText = PWideChar;

  { The 8-byte payload of a variant, as the union of the C record. }
  TTamselVariantPayload = record
    case Integer of
      0: (i1: ShortInt);
      1: (ui1: Byte);
      2: (i2: SmallInt);
      3: (ui2: Word);
      4: (i4: Int32);
      5: (ui4: UInt32);
      6: (i8: Int64);
      7: (r4: Single);
      8: (r8: Double);
      9: (currency: Int64);   { ten-thousandths: the bits of a Currency }
      10: (date: Double);     { the bits of a TDateTime }
      11: (boolean: SmallInt); { 0 false, -1 true }
      12: (text: TTamselText);
      13: (wide: TTamselWideText);
      14: (ptr: Pointer);      { "pointer" in C }
      15: (bytes: array[0..7] of Byte);
  end;

  { 16 bytes on every platform: tag, three reserved words, 8-byte payload. }
  TTamselVariant = record
    tag: Word;
    reserved1: Word;
    reserved2: Word;
    reserved3: Word;
    payload: TTamselVariantPayload;
  end;
  PTamselVariant = ^TTamselVariant;

{ ---- Keywords, directives and placeholders (tamsel/keywords.h) ------------ }

const
  TAMSEL_DIRECTIVE_NONE = 0;
  TAMSEL_DIRECTIVE_DEFINE = 1;
  TAMSEL_DIRECTIVE_UNDEFINE = 2;
  TAMSEL_DIRECTIVE_COUNT = 2;

  TAMSEL_KEYWORD_NONE = 0;
  TAMSEL_KEYWORD_FIRSTINIT = 1;
  TAMSEL_KEYWORD_DEVOK = 2;
  TAMSEL_KEYWORD_DEVERROR = 3;
  TAMSEL_KEYWORD_INITDEV = 4;
  TAMSEL_KEYWORD_INITANSW = 5;
  TAMSEL_KEYWORD_PROFINFO = 6;
  TAMSEL_KEYWORD_PROFINFOANSW = 7;
  TAMSEL_KEYWORD_PROFW = 8;
  TAMSEL_KEYWORD_PROFR = 9;
  TAMSEL_KEYWORD_SETTIMEOUT = 10;
  TAMSEL_KEYWORD_SETINCHAN = 11;
  TAMSEL_KEYWORD_SETINPRIOR = 12;
  TAMSEL_KEYWORD_MESSIGON = 13;
  TAMSEL_KEYWORD_MESSIGOFF = 14;
  TAMSEL_KEYWORD_SETNR = 15;
  TAMSEL_KEYWORD_COUNT = 15;

  TAMSEL_PLACEHOLDER_NUMBER = 0; { "%nn%" }
  TAMSEL_PLACEHOLDER_LIST_B = 1; { "%@b1,b2,b3,b4,b5,b6,b7,b8%" }
  TAMSEL_PLACEHOLDER_LIST_P = 2; { "%@p1,p2,p3,p4,p5,p6,p7,p8%" }
  TAMSEL_PLACEHOLDER_COUNT = 3;

{ ---- Failures on Windows (tamsel/tamsel_config.h) ------------------------- }

const
  TAMSEL_EXCEPTION_CODE = $E0544D53;
  TAMSEL_EXCEPTION_KIND = 0;
  TAMSEL_EXCEPTION_IO_CODE = 1;
  TAMSEL_EXCEPTION_MESSAGE = 2;
  TAMSEL_EXCEPTION_OFFSET = 3; { a number that does not convert: 1 + its offset in the input, 0 when not known }
  TAMSEL_EXCEPTION_LENGTH = 4; { the length of that number's text }
  TAMSEL_EXCEPTION_PARAMETERS = 5;

{ ---- The twelve routines (Tamsel; ordinal in brackets) -------------------- }

{ [1] }
procedure FindSysMacro(var output: TTamselText; kind: Byte; command: TTamselText; value: TTamselVariant);
  {$IFDEF TAMSEL_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external TamselLib name 'FindSysMacro';
{ [2] }
procedure Symb(var output: TTamselText; ch: AnsiChar; count: Word);
  {$IFDEF TAMSEL_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external TamselLib name 'Symb';
{ [3] }
procedure SortDynamicMacroses(var table: TTamselTable);
  {$IFDEF TAMSEL_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external TamselLib name 'SortDynamicMacroses';
{ [4] }
procedure ProcessMacros(var output: TTamselText; input: TTamselText; var SpecialMacros: TTamselTable;
  var SystemMacros: TTamselTable; var DynamicMacros: TTamselTable);
  {$IFDEF TAMSEL_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external TamselLib name 'ProcessMacros';
{ [5] }
procedure LineRead(var line: TTamselText; ScriptFile: PTamselScriptFile);
  {$IFDEF TAMSEL_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external TamselLib name 'LineRead';
{ [6] }
function Identifer(var line: TTamselText): Byte;
  {$IFDEF TAMSEL_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external TamselLib name 'Identifer';
{ [7] }
procedure GetStrValue(var value: TTamselText; var line: TTamselText; ScriptFile: PTamselScriptFile);
  {$IFDEF TAMSEL_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external TamselLib name 'GetStrValue';
{ [8] }
function FindMacroInStack(name: TTamselText; var table: TTamselTable): SmallInt;
  {$IFDEF TAMSEL_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external TamselLib name 'FindMacroInStack';
{ [9] }
procedure DeleteSpacing(var text: TTamselText);
  {$IFDEF TAMSEL_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external TamselLib name 'DeleteSpacing';
{ [10] }
procedure DeleteDynamicMacros(line: TTamselText; var DynamicMacros: TTamselTable; ScriptFile: PTamselScriptFile);
  {$IFDEF TAMSEL_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external TamselLib name 'DeleteDynamicMacros';
{ [11] }
function ApplCommand(var line: TTamselText): Byte;
  {$IFDEF TAMSEL_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external TamselLib name 'ApplCommand';
{ [12] }
procedure AddDynamicMacros(line: TTamselText; var DynamicMacros: TTamselTable; var SpecialMacros: TTamselTable;
  var SystemMacros: TTamselTable; ScriptFile: PTamselScriptFile);
  {$IFDEF TAMSEL_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external TamselLib name 'AddDynamicMacros';

{ ---- The shared memory manager (TamselMM) --------------------------------- }

function TamselGetMem(size: NativeInt): Pointer;
  {$IFDEF TAMSEL_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external TamselMMLib name 'TamselGetMem';
function TamselFreeMem(block: Pointer): Int32;
  {$IFDEF TAMSEL_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external TamselMMLib name 'TamselFreeMem';
function TamselReallocMem(block: Pointer; size: NativeInt): Pointer;
  {$IFDEF TAMSEL_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external TamselMMLib name 'TamselReallocMem';
function TamselMMHandedOut(block: Pointer): Int32;
  {$IFDEF TAMSEL_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external TamselMMLib name 'TamselMMHandedOut';
function TamselMMHandedOutAll(blocks: PPointer; count: Int32): Int32;
  {$IFDEF TAMSEL_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external TamselMMLib name 'TamselMMHandedOutAll';
function TamselMMBlockRoom(block: Pointer): NativeInt;
  {$IFDEF TAMSEL_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external TamselMMLib name 'TamselMMBlockRoom';
procedure TamselMMVouch(addresses: PPointer; count: Int32);
  {$IFDEF TAMSEL_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external TamselMMLib name 'TamselMMVouch';
function TamselMMTakeVouch(addresses: PPointer; count: Int32): Int32;
  {$IFDEF TAMSEL_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external TamselMMLib name 'TamselMMTakeVouch';
{ Ends what the library keeps on the host's word for these tables (tamsel_mm.h). }
procedure TamselMMGiveBack(addresses: PPointer; count: Int32);
  {$IFDEF TAMSEL_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external TamselMMLib name 'TamselMMGiveBack';
type
  TTamselMMKeeper = procedure(addresses: PPointer; count: Int32); {$IFDEF TAMSEL_STDCALL}stdcall{$ELSE}cdecl{$ENDIF};
function TamselMMAddKeeper(keeper: TTamselMMKeeper): Int32;
  {$IFDEF TAMSEL_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external TamselMMLib name 'TamselMMAddKeeper';
procedure TamselMMRemoveKeeper(keeper: TTamselMMKeeper);
  {$IFDEF TAMSEL_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external TamselMMLib name 'TamselMMRemoveKeeper';
{ The budget: bytes of the blocks the manager hands out and holds (0: no bound; tamsel_mm.h). }
function TamselMMSetLimit(bytes: Int64): Int64;
  {$IFDEF TAMSEL_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external TamselMMLib name 'TamselMMSetLimit';
function TamselMMHeldBytes: Int64;
  {$IFDEF TAMSEL_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external TamselMMLib name 'TamselMMHeldBytes';
procedure TamselMMFailRequest(n: Int32);
  {$IFDEF TAMSEL_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external TamselMMLib name 'TamselMMFailRequest';
function TamselMMLiveBlocks: Int64;
  {$IFDEF TAMSEL_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external TamselMMLib name 'TamselMMLiveBlocks';
function TamselMMRequests: Int64;
  {$IFDEF TAMSEL_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external TamselMMLib name 'TamselMMRequests';

{ Block kinds: a table's blocks are marked TAMSEL_MM_KIND_TABLE by their
  maker (a host that makes a table block with TamselGetMem marks it before it
  hands it to TamselHost). }
const
  TAMSEL_MM_KIND_PLAIN = 0;
  TAMSEL_MM_KIND_TABLE = 1;

type
  PTamselInt32 = ^Int32;

function TamselMMSetKind(block: Pointer; kind: Int32): Int32;
  {$IFDEF TAMSEL_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external TamselMMLib name 'TamselMMSetKind';
function TamselMMKindOf(block: Pointer): Int32;
  {$IFDEF TAMSEL_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external TamselMMLib name 'TamselMMKindOf';
function TamselMMCheckKinds(blocks: PPointer; kinds: PTamselInt32; count: Int32): Int32;
  {$IFDEF TAMSEL_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external TamselMMLib name 'TamselMMCheckKinds';

{ ---- The companion library (KervProc) ------------------------------------- }

{ Converts the hexadecimal digits of a short string (length byte first). }
function HexToInt(short_text: PShortString): Int32;
  {$IFDEF TAMSEL_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external KervProcLib name 'HexToInt';

{ ---- The failure-safe C surface (TamselHost) ------------------------------ }

type
  TTamselStatus = Int32;

const
  TAMSEL_OK = 0;
  TAMSEL_E_OUT_OF_MEMORY = 1;
  TAMSEL_E_INVALID_POINTER = 2;
  TAMSEL_E_IO = 3;
  TAMSEL_E_CONVERT = 4;
  TAMSEL_E_VARIANT_CONVERSION = 5;
  TAMSEL_E_VARIANT_OPERATION = 6;
  TAMSEL_E_VARIANT_UNSUPPORTED = 7;
  TAMSEL_E_INVALID_ARGUMENT = 8;
  TAMSEL_E_UNKNOWN = 9;

  TAMSEL_LINE_ENDS_LF = 0;
  TAMSEL_LINE_ENDS_CRLF = 1;

  TAMSEL_STATEMENT_END = 0;
  TAMSEL_STATEMENT_DEFINE = 1;
  TAMSEL_STATEMENT_UNDEFINE = 2;
  TAMSEL_STATEMENT_KEYWORD = 3;
  TAMSEL_STATEMENT_OTHER = 4;

  TAMSEL_HELD_TEXT = 1;
  TAMSEL_HELD_TABLE = 2;
  TAMSEL_HELD_SCRIPT = 3;
  TAMSEL_HELD_WALKER = 4;

type
  { A walker, made by tamsel_walker_open: its record is the module's own. }
  TTamselWalker = record end;
  PTamselWalker = ^TTamselWalker;

  { One statement of a walk, as tamsel_walker_next_batch tells it; the texts
    are borrowed until the walker's next call. }
  TTamselStatement = record
    status: TTamselStatus;    { TAMSEL_OK, or the status of its failure }
    kind: Int32;              { TAMSEL_STATEMENT_* }
    line: UInt32;             { the statement's first line }
    keyword: Int32;           { 1 to 15 for a KEYWORD statement, else 0 }
    column: UInt32;           { where rest begins on the line, from 1 }
    last_line: UInt32;        { lines read once the statement was done }
    text: PAnsiChar;          { command text (KEYWORD), whole line (OTHER) }
    text_length: NativeUInt;
    rest: PAnsiChar;          { the line behind the word }
    rest_length: NativeUInt;
    defined: Int32;           { 1 for a DEFINE that entered its definition }
    name: PAnsiChar;          { the name it entered (text: the value) }
    name_length: NativeUInt;
  end;
  PTamselStatement = ^TTamselStatement;

  PTamselNativeUInt = ^NativeUInt;

{ Statuses and messages. }
function tamsel_last_status: TTamselStatus;
  {$IFDEF TAMSEL_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external TamselHostLib name 'tamsel_last_status';
function tamsel_last_message: PAnsiChar;
  {$IFDEF TAMSEL_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external TamselHostLib name 'tamsel_last_message';
function tamsel_last_message_length: NativeUInt;
  {$IFDEF TAMSEL_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external TamselHostLib name 'tamsel_last_message_length';
function tamsel_last_io_code: Int32;
  {$IFDEF TAMSEL_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external TamselHostLib name 'tamsel_last_io_code';

{ Texts. }
function tamsel_text_make(out text: TTamselText; bytes: PAnsiChar; length: NativeUInt): TTamselStatus;
  {$IFDEF TAMSEL_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external TamselHostLib name 'tamsel_text_make';
function tamsel_text_share(text: TTamselText): TTamselStatus;
  {$IFDEF TAMSEL_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external TamselHostLib name 'tamsel_text_share';
function tamsel_text_release(var text: TTamselText): TTamselStatus;
  {$IFDEF TAMSEL_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external TamselHostLib name 'tamsel_text_release';
function tamsel_text_data(text: TTamselText; out data: PAnsiChar; out length: NativeUInt): TTamselStatus;
  {$IFDEF TAMSEL_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external TamselHostLib name 'tamsel_text_data';

{ Tables: a table variable set to NIL is a new, empty table. }
function tamsel_table_append(var table: TTamselTable; name: PAnsiChar; name_length: NativeUInt;
  value: PAnsiChar; value_length: NativeUInt): TTamselStatus;
  {$IFDEF TAMSEL_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external TamselHostLib name 'tamsel_table_append';
{ The system table as the tamsel command builds it (entries 0 and 1 empty,
  the three placeholders, then the host's own names); name_lengths may be
  nil for NUL-terminated names. }
function tamsel_table_standard_system(var table: TTamselTable; names: PPAnsiChar; name_lengths: PTamselNativeUInt;
  count: NativeUInt): TTamselStatus;
  {$IFDEF TAMSEL_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external TamselHostLib name 'tamsel_table_standard_system';
function tamsel_table_count(table: TTamselTable; out count: NativeUInt): TTamselStatus;
  {$IFDEF TAMSEL_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external TamselHostLib name 'tamsel_table_count';
function tamsel_table_entry(table: TTamselTable; index: NativeUInt; out name: PAnsiChar; out name_length: NativeUInt;
  out value: PAnsiChar; out value_length: NativeUInt): TTamselStatus;
  {$IFDEF TAMSEL_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external TamselHostLib name 'tamsel_table_entry';
function tamsel_table_share(table: TTamselTable): TTamselStatus;
  {$IFDEF TAMSEL_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external TamselHostLib name 'tamsel_table_share';
function tamsel_table_release(var table: TTamselTable): TTamselStatus;
  {$IFDEF TAMSEL_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external TamselHostLib name 'tamsel_table_release';

{ Script files. }
function tamsel_script_open(path: PAnsiChar; line_ends: Int32; out ScriptFile: PTamselScriptFile): TTamselStatus;
  {$IFDEF TAMSEL_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external TamselHostLib name 'tamsel_script_open';
function tamsel_script_open_memory(bytes: PAnsiChar; length: NativeUInt; line_ends: Int32; fail_code: Int32;
  out ScriptFile: PTamselScriptFile): TTamselStatus;
  {$IFDEF TAMSEL_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external TamselHostLib name 'tamsel_script_open_memory';
function tamsel_script_at_end(ScriptFile: PTamselScriptFile; out at_end: Int32): TTamselStatus;
  {$IFDEF TAMSEL_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external TamselHostLib name 'tamsel_script_at_end';
function tamsel_script_lines_read(ScriptFile: PTamselScriptFile; out lines: UInt32): TTamselStatus;
  {$IFDEF TAMSEL_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external TamselHostLib name 'tamsel_script_lines_read';
function tamsel_script_close(var ScriptFile: PTamselScriptFile): TTamselStatus;
  {$IFDEF TAMSEL_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external TamselHostLib name 'tamsel_script_close';

{ The twelve routines, each returning its status; results the routines return
  come back in a last out parameter. }
function tamsel_find_sys_macro(var output: TTamselText; kind: Int32; command: TTamselText;
  value: PTamselVariant): TTamselStatus;
  {$IFDEF TAMSEL_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external TamselHostLib name 'tamsel_find_sys_macro';
{ A placeholder filled in one call: tamsel_find_sys_macro with the variant
  built here from the value (a 32-bit integer, a 64-bit real, an 8-bit text
  of bytes_length bytes), with its statuses.  tamsel_fill_list fills a list
  placeholder (kind 1 or 2) with count texts joined with ','; name_lengths
  nil: NUL-terminated items. }
function tamsel_fill_int(var output: TTamselText; kind: Int32; command: TTamselText; value: Int32): TTamselStatus;
  {$IFDEF TAMSEL_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external TamselHostLib name 'tamsel_fill_int';
function tamsel_fill_real(var output: TTamselText; kind: Int32; command: TTamselText; value: Double): TTamselStatus;
  {$IFDEF TAMSEL_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external TamselHostLib name 'tamsel_fill_real';
function tamsel_fill_text(var output: TTamselText; kind: Int32; command: TTamselText; bytes: PAnsiChar;
  bytes_length: NativeUInt): TTamselStatus;
  {$IFDEF TAMSEL_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external TamselHostLib name 'tamsel_fill_text';
function tamsel_fill_list(var output: TTamselText; kind: Int32; command: TTamselText; items: PPAnsiChar;
  item_lengths: PTamselNativeUInt; count: NativeUInt): TTamselStatus;
  {$IFDEF TAMSEL_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external TamselHostLib name 'tamsel_fill_list';
function tamsel_symb(var output: TTamselText; ch: Int32; count: Int32): TTamselStatus;
  {$IFDEF TAMSEL_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external TamselHostLib name 'tamsel_symb';
function tamsel_sort_dynamic_macroses(var table: TTamselTable): TTamselStatus;
  {$IFDEF TAMSEL_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external TamselHostLib name 'tamsel_sort_dynamic_macroses';
function tamsel_process_macros(var output: TTamselText; input: TTamselText; var special_macros: TTamselTable;
  var system_macros: TTamselTable; var dynamic_macros: TTamselTable): TTamselStatus;
  {$IFDEF TAMSEL_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external TamselHostLib name 'tamsel_process_macros';
function tamsel_line_read(var line: TTamselText; ScriptFile: PTamselScriptFile): TTamselStatus;
  {$IFDEF TAMSEL_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external TamselHostLib name 'tamsel_line_read';
function tamsel_identifer(var line: TTamselText; out keyword: Int32): TTamselStatus;
  {$IFDEF TAMSEL_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external TamselHostLib name 'tamsel_identifer';
function tamsel_get_str_value(var value: TTamselText; var line: TTamselText;
  ScriptFile: PTamselScriptFile): TTamselStatus;
  {$IFDEF TAMSEL_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external TamselHostLib name 'tamsel_get_str_value';
function tamsel_find_macro_in_stack(name: TTamselText; var table: TTamselTable; out index: Int32): TTamselStatus;
  {$IFDEF TAMSEL_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external TamselHostLib name 'tamsel_find_macro_in_stack';
function tamsel_delete_spacing(var text: TTamselText): TTamselStatus;
  {$IFDEF TAMSEL_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external TamselHostLib name 'tamsel_delete_spacing';
function tamsel_delete_dynamic_macros(line: TTamselText; var dynamic_macros: TTamselTable;
  ScriptFile: PTamselScriptFile): TTamselStatus;
  {$IFDEF TAMSEL_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external TamselHostLib name 'tamsel_delete_dynamic_macros';
function tamsel_appl_command(var line: TTamselText; out directive: Int32): TTamselStatus;
  {$IFDEF TAMSEL_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external TamselHostLib name 'tamsel_appl_command';
function tamsel_add_dynamic_macros(line: TTamselText; var dynamic_macros: TTamselTable;
  var special_macros: TTamselTable; var system_macros: TTamselTable; ScriptFile: PTamselScriptFile): TTamselStatus;
  {$IFDEF TAMSEL_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external TamselHostLib name 'tamsel_add_dynamic_macros';

{ The walker: one call per statement.  The table variables must stay where
  they are, and the file open, until the walker is closed. }
function tamsel_walker_open(ScriptFile: PTamselScriptFile; var special_macros: TTamselTable;
  var system_macros: TTamselTable; var dynamic_macros: TTamselTable; out walker: PTamselWalker): TTamselStatus;
  {$IFDEF TAMSEL_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external TamselHostLib name 'tamsel_walker_open';
function tamsel_walker_next(walker: PTamselWalker; out kind: Int32; out line: UInt32; out keyword: Int32;
  out command: PAnsiChar; out command_length: NativeUInt): TTamselStatus;
  {$IFDEF TAMSEL_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external TamselHostLib name 'tamsel_walker_next';
{ Up to capacity statements into statements[0] onwards; count tells how
  many.  The batch ends after the END statement and after a failed one, whose
  status the call returns. }
function tamsel_walker_next_batch(walker: PTamselWalker; statements: PTamselStatement; capacity: NativeUInt;
  out count: NativeUInt): TTamselStatus;
  {$IFDEF TAMSEL_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external TamselHostLib name 'tamsel_walker_next_batch';
{ The failure that ended the walker's last step or batch (TAMSEL_OK when
  there was none), kept by the walker until it walks again; msg is borrowed
  until then. }
function tamsel_walker_failure(walker: PTamselWalker; out status: TTamselStatus; out msg: PAnsiChar;
  out msg_length: NativeUInt; out io_code: Int32): TTamselStatus;
  {$IFDEF TAMSEL_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external TamselHostLib name 'tamsel_walker_failure';
function tamsel_walker_keep_tables(walker: PTamselWalker; keep: Int32): TTamselStatus;
  {$IFDEF TAMSEL_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external TamselHostLib name 'tamsel_walker_keep_tables';
function tamsel_walker_close(var walker: PTamselWalker): TTamselStatus;
  {$IFDEF TAMSEL_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external TamselHostLib name 'tamsel_walker_close';

{ Gives up what the variable at the address holds as the release function of
  its kind (TAMSEL_HELD_*) does. }
function tamsel_release_held(kind: Int32; variable: Pointer; unused: Pointer): TTamselStatus;
  {$IFDEF TAMSEL_STDCALL}stdcall{$ELSE}cdecl{$ENDIF}; external TamselHostLib name 'tamsel_release_held';

{ ---- Conveniences of this unit, over the C surface ------------------------ }

{ Makes a text holding the bytes of S (NIL for the empty string) and gives the
  caller its reference in T; the status of tamsel_text_make. }
function TamselMakeText(const S: AnsiString; out T: TTamselText): TTamselStatus;

{ The bytes of a text as a string ('' for NIL and for a text the memory
  manager did not hand out).  A call of the C surface (tamsel_text_data): it
  sets the thread's last status and message as every call there does. }
function TamselString(T: TTamselText): AnsiString;

{ The calling thread's last message of the C surface, in full (a conversion
  message may hold NUL bytes). }
function TamselLastMessage: AnsiString;

implementation

function TamselMakeText(const S: AnsiString; out T: TTamselText): TTamselStatus;
begin
  Result := tamsel_text_make(T, PAnsiChar(S), NativeUInt(Length(S)));
end;

function TamselString(T: TTamselText): AnsiString;
var
  Data: PAnsiChar;
  Len: NativeUInt;
begin
  Result := '';
  if tamsel_text_data(T, Data, Len) = TAMSEL_OK then
    SetString(Result, Data, Len);
end;

function TamselLastMessage: AnsiString;
begin
  SetString(Result, tamsel_last_message, tamsel_last_message_length);
end;

end.
