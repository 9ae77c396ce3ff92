// The engine's built-ins that turn arrays into text or work over a length,
// as a script reaches them through the real program: ordinary results stay
// the engine's own, while nesting beyond the stack, arrays inside themselves
// and lengths or texts past the limits end in a script error, with the
// program still answering.

#include "support/address_space_cap.h"
#include "support/qt_print.h"

#include "mcp/connector_process.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>


#include <memory>
#include <string>

namespace {

using velmor::test::Connector;
using velmor::test::show;
using velmor::test::structured;

// One expression with the exact text evaluate_all must bring back for it. The comparison is string
// against string, so a string value keeps its JSON quotes while a number or boolean stands bare:
// join() on [1,2,3] is written "1,2,3" with the quotes, reduce gives a plain 6.
struct TextCase {
    // Handed to eval, so it may hold several statements; the value is that of the last expression
    // evaluated. In `var a=[1]; a.length=4; a.join()` that is the join, giving 1 and three commas
    // for the holes.
    const char* expression;
    // A value that JSON has no text for, such as undefined, is written as the bare word undefined.
    const char* expected;  // the JSON text of the value, or "THROW " with the error's name and message
};

// The expected values are what the engine's own built-ins give.
const TextCase kTextCases[] = {
    {R"js([1,2,3].join())js", R"js("1,2,3")js"},
    {R"js([1,2,3].join(''))js", R"js("123")js"},
    {R"js([1,2,3].join(undefined))js", R"js("1,2,3")js"},
    {R"js([1,2,3].join(null))js", R"js("1null2null3")js"},
    {R"js([1,2,3].join(7))js", R"js("17273")js"},
    {R"js([].join())js", R"js("")js"},
    {R"js([,].join())js", R"js("")js"},
    {R"js([,,].join('x'))js", R"js("x")js"},
    {R"js([null, undefined, 1].join())js", R"js(",,1")js"},
    {R"js([1,,3].join())js", R"js("1,,3")js"},
    {R"js([[1,2],[3,[4,[5]]]].join(';'))js", R"js("1,2;3,4,5")js"},
    {R"js(String([1,[2,3]]))js", R"js("1,2,3")js"},
    {R"js('' + [1,[2]])js", R"js("1,2")js"},
    {R"js(`${[1,2]}`)js", R"js("1,2")js"},
    {R"js([1.5, -0, 1e21, 0.1, NaN, Infinity].join())js", R"js("1.5,0,1e+21,0.1,NaN,Infinity")js"},
    {R"js([true, false, 'a', {}].join('|'))js", R"js("true|false|a|[object Object]")js"},
    {R"js([function f(){}].join())js", R"js("function f() { [native code] }")js"},
    {R"js([new Date(0).getTime()].join())js", R"js("0")js"},
    {R"js([{toString: function(){return 'T'}}].join())js", R"js("T")js"},
    {R"js([{valueOf: function(){return 'V'}, toString: function(){return 'S'}}].join())js", R"js("S")js"},
    {R"js([[], [[]], [[], []]].join('-'))js", R"js("--,")js"},
    {R"js(var a=[1]; a.length=4; a.join())js", R"js("1,,,")js"},
    {R"js(Array.prototype.join.call({length: 3, 0: 'a', 2: 'c'}, '+'))js", R"js("a++c")js"},
    {R"js(Array.prototype.join.call('abc', '-'))js", R"js("a-b-c")js"},
    {R"js(Array.prototype.join.call(true))js", R"js("")js"},
    {R"js(Array.prototype.join.call({length: 4294967298, 0: 'x', 1: 'y'}))js", R"js("x,y")js"},
    {R"js(Array.prototype.join.call({length: '2', 0: 1, 1: 2}))js", R"js("1,2")js"},
    {R"js(Array.prototype.join.call({}))js", R"js("")js"},
    {R"js(var a=[1,2]; a.join = function(){return 'J'}; String([a, 3]))js", R"js("J,3")js"},
    {R"js(Array.prototype.toString.call({join: function(){return 'J';}}))js", R"js("J")js"},
    {R"js(Array.prototype.toString.call({}))js", R"js("[object Object]")js"},
    {R"js([1,[2,[3]]].toString())js", R"js("1,2,3")js"},
    {R"js([1.5, 'a', [2,[3,[]]], null, undefined].toLocaleString())js", R"js("1.5,a,2,3,,,")js"},
    {R"js([,1].toLocaleString())js", R"js(",1")js"},
    {R"js(var n=0; var o={toLocaleString: function(){ n++; return 'L';}}; [o,[o]].toLocaleString() + n)js", R"js("L,L2")js"},
    {R"js(Array.prototype.toLocaleString.call({length:2, 0:1, 1:2}))js", R"js("1,2")js"},
    {R"js(Array.prototype.toLocaleString.call(new String('ab')))js", R"js("a,b")js"},
    {R"js(Array.prototype.toLocaleString.call(new Uint8Array(2)))js", R"js("0,0")js"},
    {R"js(Number.prototype.toLocaleString = function(){'use strict'; return typeof this;}; [1, [2]].toLocaleString())js", R"js("object,object")js"},
    {R"js([1,2,3].join({toString:function(){return '|'}}))js", R"js("1|2|3")js"},
    {R"js(var s=''; var o = {get length(){ s+='L'; return 2; }, 0: 1, 1: 2}; Array.prototype.join.call(o, {toString: function(){ s+='S'; return ','; }}) + s)js", R"js("1,2SL")js"},
    {R"js(var a=[1,2]; var c=0; var o={toString: function(){ if (c++ < 2) a.push(9); return 'o';}}; a.push(o); a.join())js", R"js("1,2,o")js"},
    {R"js([Symbol.iterator].join())js", R"js(THROW TypeError: Type error)js"},
    {R"js([1].join(Symbol()))js", R"js(THROW TypeError: Type error)js"},
    {R"js(Array.prototype.join.call(null))js", R"js(THROW TypeError: Value is null and could not be converted to an object)js"},
    {R"js(Array.prototype.toString.call(null))js", R"js(THROW TypeError: Value is null and could not be converted to an object)js"},
    {R"js(Array.prototype.toLocaleString.call(null))js", R"js(THROW TypeError: Type error)js"},
    {R"js(Array.prototype.toLocaleString.call('ab'))js", R"js(THROW TypeError: Type error)js"},
    {R"js([{toLocaleString: 5}].toLocaleString())js", R"js(THROW TypeError: Type error)js"},
    {R"js([Object.create(null)].join())js", R"js(THROW TypeError: Type error)js"},
    {R"js(Array.prototype.join.length)js", R"js(1)js"},
    {R"js(Array.prototype.join.name)js", R"js("join")js"},
    {R"js(Array.prototype.toLocaleString.length)js", R"js(0)js"},
    {R"js(Array.prototype.propertyIsEnumerable('join'))js", R"js(false)js"},
    {R"js([1,2].concat([3],[[4]],5).join('/'))js", R"js("1/2/3/4/5")js"},
    {R"js([].concat.call(1, 2).length)js", R"js(2)js"},
    {R"js(var o={length:2,0:1,1:2}; o[Symbol.isConcatSpreadable]=true; [0].concat(o).join())js", R"js("0,1,2")js"},
    {R"js([1,2,3,4,5].copyWithin(0,3).join())js", R"js("4,5,3,4,5")js"},
    {R"js([1,2,3,4,5].copyWithin(-2).join())js", R"js("1,2,3,1,2")js"},
    {R"js(var a=[1,2,3,4]; a.splice(1,2,'x').join()+'|'+a.join())js", R"js("2,3|1,x,4")js"},
    {R"js([1,2,3].slice(-2).join())js", R"js("2,3")js"},
    {R"js([1,2,3].map(function(x){return x*2}).join())js", R"js("2,4,6")js"},
    {R"js([1,2,3].filter(function(x){return x&1}).join())js", R"js("1,3")js"},
    {R"js([1,2,3].indexOf(2)+[1,2,3].lastIndexOf(3)+[1,NaN].includes(NaN))js", R"js(4)js"},
    {R"js([1,2,3].reduce(function(a,b){return a+b}))js", R"js(6)js"},
    {R"js([1,2,3].reduceRight(function(a,b){return a+b}, ''))js", R"js("321")js"},
    {R"js([1,2,3].every(function(x){return x>0})+','+[1,2].some(function(x){return x>1})+','+[1,2].find(function(x){return x>1})+','+[1,2].findIndex(function(x){return x>1}))js", R"js("true,true,2,1")js"},
    {R"js(var s=0; [1,2,3].forEach(function(x){s+=x}); s)js", R"js(6)js"},
    {R"js(Array.from('abc').join())js", R"js("a,b,c")js"},
    {R"js(Array.from({length: 3}, function(v,i){return i*i}).join())js", R"js("0,1,4")js"},
    {R"js(Array.from(new Set([1,2,2])).join())js", R"js("1,2")js"},
    {R"js(new Array(5).fill(7, 1, -1).join())js", R"js(",7,7,7,")js"},
    {R"js('ab'.repeat(3))js", R"js("ababab")js"},
    {R"js('x'.repeat(2.9))js", R"js("xx")js"},
    {R"js('x'.repeat(-1))js", R"js(THROW RangeError: Invalid count value)js"},
    {R"js('x'.repeat(Infinity))js", R"js(THROW RangeError: Invalid count value)js"},
    {R"js('x'.repeat(NaN))js", R"js("")js"},
    {R"js('x'.repeat('2'))js", R"js("xx")js"},
    {R"js(String.prototype.repeat.call(12, 2))js", R"js("1212")js"},
    {R"js(String.prototype.repeat.call(null, 2))js", R"js(THROW TypeError: Type error)js"},
    {R"js('5'.padStart(3, '0'))js", R"js("005")js"},
    {R"js('5'.padEnd(4, 'ab'))js", R"js("5aba")js"},
    {R"js('abc'.padStart(2))js", R"js("abc")js"},
    {R"js('x'.padStart(3))js", R"js("  x")js"},
    {R"js('x'.padStart(5, ''))js", R"js("x")js"},
    {R"js('x'.padEnd(NaN))js", R"js("x")js"},
    {R"js('x'.padStart(3, null))js", R"js("nux")js"},
    {R"js(new Uint8Array([1,2,3]).join('-'))js", R"js("1-2-3")js"},
    {R"js(new Float32Array([1.5,2]).join())js", R"js("1.5,2")js"},
    {R"js(new Uint8Array(0).join('xx'))js", R"js("")js"},
    {R"js(new Int16Array([1,-2]).toString())js", R"js("1,-2")js"},
    {R"js(JSON.stringify({a:[1,{b:2}], c:'x'}))js", R"js("{\"a\":[1,{\"b\":2}],\"c\":\"x\"}")js"},
    {R"js(JSON.stringify([1,2], null, 2))js", R"js("[\n  1,\n  2\n]")js"},
    {R"js(JSON.stringify({a:1,b:2}, ['b']))js", R"js("{\"a\":1,\"b\":2}")js"},
    {R"js(JSON.stringify({a:1,b:[2,3]}, function(k,v){ return typeof v === 'number' ? v*10 : v; }))js", R"js("{\"a\":10,\"b\":[20,30]}")js"},
    {R"js(JSON.stringify(undefined))js", R"js(undefined)js"},
    {R"js(JSON.stringify({t: {toJSON: function(){return 'J'}}}))js", R"js("{\"t\":\"J\"}")js"},
    {R"js(JSON.stringify(new Uint8Array([1,2])))js", R"js("{\"0\":1,\"1\":2}")js"},
    {R"js(JSON.stringify([undefined, function(){}, Symbol()]))js", R"js("[null,null,null]")js"},
    {R"js(JSON.stringify({a:1}, 5))js", R"js("{\"a\":1}")js"},
    {R"js(JSON.stringify('x', null, '--'))js", R"js("\"x\"")js"},
    {R"js(JSON.stringify({a:{b:1}}, function(k,v){ return k === 'b' ? undefined : v; }))js", R"js("{\"a\":{}}")js"},
    {R"js(JSON.stringify({a:1}, function(k, v){ return this === undefined ? 'U' : v; }))js", R"js("{\"a\":1}")js"},
    {R"js(var f = function () { 'use strict'; return this; }; var p = new Proxy(f, {}); typeof p + p.call(5))js",
     R"js("function5")js"},
    {R"js(var h = {get: function (t, k, r) { return k === 'z' ? this.tag : Reflect.get(t, k, r); }, tag: 'T'};)js"
     R"js( var p = new Proxy({a: 1}, h); p.a + p.z + ('a' in p) + Object.keys(p).join())js",
     R"js("1Ttruea")js"},
    {R"js(var r = Proxy.revocable({a: 1}, {}); var v = r.proxy.a; r.revoke(); try { r.proxy.a } catch (e) { v + e.name })js",
     R"js("1TypeError")js"},
    {R"js(var t = {}; Object.defineProperty(t, 'c', {value: 1}); new Proxy(t, {get: function () { return 2; }}).c)js",
     R"js(THROW TypeError: Type error)js"},
    {R"js(var h = {}; var p = new Proxy({}, h); p.a; h.get = function () { return 'late'; }; p.a)js", R"js("late")js"},
    {R"js(var C = function (x) { this.x = x; }; var P = new Proxy(C, {construct: function (t, args) { return {m: args[0]}; }});)js"
     R"js( JSON.stringify(new P(3)) + (new (new Proxy(C, {}))(4)).x)js",
     R"js("{\"m\":3}4")js"},
    {R"js(var p = new Proxy([1, 2, 3], {}); Array.isArray(p) + ',' + p.length + ',' + JSON.stringify(p) + ',' + p.join('-'))js",
     R"js("true,3,{\"0\":1,\"1\":2,\"2\":3},1-2-3")js"},
    {R"js(var log = []; var p = new Proxy({a: 1}, {set: function (t, k, v) { log.push(k); t[k] = v * 2; return true; },)js"
     R"js( deleteProperty: function (t, k) { log.push('del ' + k); return delete t[k]; }}); p.b = 2; delete p.a;)js"
     R"js( JSON.stringify(p) + log)js",
     R"js("{\"b\":4}b,del a")js"},
    {R"js(var o = Object.create(new Proxy({q: 7}, {})); o.q + ',' + ('q' in o) + ',' + (o.r = 1) + Object.keys(o))js",
     R"js("7,true,1r")js"},
    {R"js(new Proxy({}, {has: 5}).x)js", R"js(undefined)js"},
    {R"js(Proxy({}, {}))js", R"js(THROW TypeError: Type error)js"},
    {R"js(new Proxy(1, {}))js", R"js(THROW TypeError: Type error)js"},
    {R"js(Proxy.length + Proxy.name + typeof Proxy.prototype + typeof Proxy.revocable)js", R"js("2Proxyundefinedfunction")js"},
};

// The engine's own join crashed on these; other engines give an array met
// again inside itself as empty text.
const TextCase kCycleCases[] = {
    {"var a = [1, 2]; a.push(a); a.join()", R"js("1,2,")js"},
    {"var a = [1, 2]; a.push([a, 3]); String(a) + '|' + a.toLocaleString()", R"js("1,2,,3|1,2,,3")js"},
    {"var x = [1]; var y = [2, x, 3]; x.push(y, 4); String(x) + '|' + String(y)", R"js("1,2,,3,4|2,1,,4,3")js"},
    {"var a = [1]; var b = [a, a]; String(b)", R"js("1,1")js"},
};

// Evaluates every expression in one run; each result as the table writes it.
QJsonArray evaluate_all(Connector& connector, int id, const TextCase* cases, std::size_t count) {
    // The expressions travel as a JSON array, which is also a valid JavaScript array literal.
    // Quotes, backslashes and backticks inside a case therefore need no escaping by hand when the
    // text is pasted into the script.
    QJsonArray expressions;
    // Order is kept from here to the result array, since the callers match results to the table by
    // index alone.
    for (std::size_t i = 0; i < count; ++i) {
        expressions.append(QString::fromUtf8(cases[i].expression));
    }
    // The eval sees this loop's variables, so a case must not assign i, cases or results; r may be
    // overwritten, because it is set again from the finished value. A thrown error is caught per
    // case and becomes a THROW text, so the cases after it still run. Changes to prototypes last
    // for the rest of the run: the case that replaces Number.prototype.toLocaleString affects
    // those below it, so a case that formats numbers that way belongs above it.
    const QString code =
        QStringLiteral("var cases = %1; var results = [];"
                       "for (var i = 0; i < cases.length; ++i) {"
                       "  var r; try { r = JSON.stringify(eval(cases[i])); if (r === undefined) r = 'undefined'; }"
                       "  catch (e) { r = 'THROW ' + e.name + ': ' + e.message; }"
                       "  results.push(r); }"
                       "velmor.setResult(results);")
            .arg(QString::fromUtf8(QJsonDocument(expressions).toJson(QJsonDocument::Compact)));
    // The whole table goes in one tool call, which spares a round trip per case. If the run fails,
    // the status check reports it without stopping, and a missing result turns into an empty array
    // for the caller's size check to catch.
    const QJsonObject reply = connector.tool(id, "execute_script", {{"code", code}});
    EXPECT_EQ(structured(reply).value("status"), "done") << show(reply);
    return structured(reply).value("result").toArray();
}

// Both tables go through one program but as two separate runs. The cycle cases format numbers with
// toLocaleString and expect plain digits, so they must not share a run with the case that replaces
// that method.
TEST(ScriptBuiltins, ArrayTextAndLengthBuiltinsGiveTheEnginesOwnResults) {
    Connector connector;
    ASSERT_TRUE(connector.started());
    connector.initialize();
    const QJsonArray results = evaluate_all(connector, 1, kTextCases, std::size(kTextCases));
    // Fatal on purpose: with fewer results than cases, the loop below would compare missing
    // entries and bury the real cause under a failure for every row.
    ASSERT_EQ(results.size(), static_cast<qsizetype>(std::size(kTextCases)));
    for (std::size_t i = 0; i < std::size(kTextCases); ++i) {
        // A mismatch does not stop the loop, so one run shows all differing cases, each with its
        // expression.
        EXPECT_EQ(results.at(static_cast<qsizetype>(i)).toString().toStdString(), kTextCases[i].expected)
            << kTextCases[i].expression;
    }
    // A different request id from the first call keeps the two replies apart.
    const QJsonArray cycles = evaluate_all(connector, 2, kCycleCases, std::size(kCycleCases));
    ASSERT_EQ(cycles.size(), static_cast<qsizetype>(std::size(kCycleCases)));
    // The expected texts show the rule for cycles: with a = [1, 2, a], the inner a becomes empty
    // text, which leaves "1,2,". An array that merely occurs twice is no cycle, so b = [a, a] with
    // a = [1] still gives "1,1".
    for (std::size_t i = 0; i < std::size(kCycleCases); ++i) {
        EXPECT_EQ(cycles.at(static_cast<qsizetype>(i)).toString().toStdString(), kCycleCases[i].expected)
            << kCycleCases[i].expression;
    }
    // An exit code of 0 shows that the program also closed down in order after these scripts; on a
    // failure its error output is printed.
    EXPECT_EQ(connector.finish(), 0) << connector.errors().toStdString();
}

// Gives each test a program of its own that runs under a memory cap, and sends it numbered
// scripts. A program that dies on one script is reported and replaced, so a test that loops over
// many statements can name every one that brings it down.
class ScriptBuiltinLimits : public testing::Test {
protected:
    // The start lives in its own function because run() needs it again after a crash.
    void SetUp() override { start(); }

    // Replaces any earlier program with a fresh, initialized one. The cap is 2048 << 20 =
    // 2147483648 bytes, or 2 GiB; the shift is done in rlim_t because that number is one more than
    // a 32-bit int can hold.
    void start() {
        // Far below what an unchecked built-in would take on these inputs.
        connector_ = std::make_unique<Connector>(QStringList{}, std::map<QString, QString>{},
                                                 [] { velmor::test::cap_address_space(rlim_t{2048} << 20); });
        // A fatal assertion leaves just this function. Called from SetUp it also keeps the test
        // body from running, but called from run() the test goes on.
        ASSERT_TRUE(connector_->started());
        connector_->initialize();
    }

    // The run's reply; a connector that stopped answering is started again.
    QJsonObject run(const QString& code) {
        // The id counts on across restarts, so no two scripts of a test share a number.
        const QJsonObject reply = connector_->tool(next_id_++, "execute_script", {{"code", code}});
        // Looked at after the call, since it is the script that may have ended the program. The
        // failure is added without stopping the test, and the restart lets the next statement run
        // against a live program.
        if (!connector_->running()) {
            ADD_FAILURE() << "the program ended on " << code.toStdString();
            start();
        }
        // After a crash this is whatever could be read of the reply, so the caller's own status
        // check may fail as well.
        return structured(reply);
    }

    // The last message the run logged.
    static std::string last_log(const QJsonObject& result) {
        // The error that ends a script is expected to be the last entry, after anything the script
        // logged itself. With no logs at all, Qt's undefined values pass through the chain and the
        // text comes out empty.
        return result.value("logs").toArray().last().toObject().value("text").toString().toStdString();
    }

    // Held by pointer so that start() can put a new program in place of an ended one.
    std::unique_ptr<Connector> connector_;
    // Used up by run() alone; the pings carry a text id instead and cannot collide with it.
    int next_id_ = 1;
};

// Nested 20000 deep; the statement stands on the run's second line.
constexpr const char* kDeep = "var a = []; for (var i = 0; i < 20000; ++i) a = [a];\n";

// Turning the array into text descends one level per nesting, 20000 in all, and must end in a
// RangeError the script host can report rather than in an exhausted native stack.
TEST_F(ScriptBuiltinLimits, ADeeplyNestedArrayTurnedIntoTextIsAScriptError) {
    // The conversion is reached in different ways: by explicit calls, by the + operator and a
    // template literal, and by host functions that need text from their argument. The last one
    // wraps the array once more and joins that.
    for (const char* statement : {"String(a)", "'' + a", "`${a}`", "a.join('-')", "a.toLocaleString()",
                                  "console.log(a)", "include(a)", "velmor.setResult([a].join())"}) {
        // The deep array is built again for each statement, so no statement depends on what an
        // earlier one left behind.
        const QJsonObject result = run(QString::fromLatin1(kDeep) + QString::fromLatin1(statement));
        EXPECT_EQ(result.value("status"), "failed") << statement << ": " << show(result);
        EXPECT_EQ(last_log(result), "RangeError: Maximum call stack size exceeded. (velmor-agent.js:2)") << statement;
    }
    // Members whose arguments the engine turns into text survive it too.
    for (const char* statement : {"var d = app.newDocument(8, 8); d.addLayer(a)",
                                  "var d = app.newDocument(8, 8); d.addLayer('Ink').fill(a)"}) {
        // Success and failure are both accepted here, hence the discarded result. What counts is
        // that run() finds the program still running afterwards.
        static_cast<void>(run(QString::fromLatin1(kDeep) + QString::fromLatin1(statement)));
    }
    // A request that involves no script shows that the program still handles ordinary messages
    // after the stack errors.
    EXPECT_EQ(connector_->request("ping", "ping").value("result"), QJsonObject{});
    EXPECT_EQ(connector_->finish(), 0) << connector_->errors().toStdString();
}

struct LimitCase {
    // In kLimitCases this is just the second line, placed after a shared first one; the proxy
    // cases spell out both lines and choose where the break falls.
    const char* statement;
    // Compared in full, so it pins the name of the built-in as well as the limit. String(a)
    // reports join, for instance, because an array's toString goes through join.
    const char* message;
};

// `a` is an empty array of length 4e9.
const LimitCase kLimitCases[] = {
    {"a.concat(a)", "RangeError: Array.prototype.concat is limited to 67108864 elements."},
    {"[1].concat([2], a)", "RangeError: Array.prototype.concat is limited to 67108864 elements."},
    {"a.copyWithin(0, 1)", "RangeError: Array.prototype.copyWithin is limited to 67108864 elements."},
    {"Array.prototype.copyWithin.call({length: 2 ** 40}, 0, 1)",
     "RangeError: Array.prototype.copyWithin is limited to 67108864 elements."},
    {"a.splice(0)", "RangeError: Array.prototype.splice is limited to 67108864 elements."},
    {"a.slice()", "RangeError: Array.prototype.slice is limited to 67108864 elements."},
    {"a.map(String)", "RangeError: Array.prototype.map is limited to 67108864 elements."},
    {"a.filter(String)", "RangeError: Array.prototype.filter is limited to 67108864 elements."},
    {"a.forEach(String)", "RangeError: Array.prototype.forEach is limited to 67108864 elements."},
    {"a.reduce(String, 0)", "RangeError: Array.prototype.reduce is limited to 67108864 elements."},
    {"a.indexOf(1)", "RangeError: Array.prototype.indexOf is limited to 67108864 elements."},
    {"Array.prototype.includes.call({length: 2 ** 53 - 1}, 1)",
     "RangeError: Array.prototype.includes is limited to 67108864 elements."},
    {"Array.from(a)", "RangeError: Array.from is limited to 67108864 elements."},
    {"a.join()", "RangeError: Array.prototype.join is limited to 67108864 elements."},
    {"String(a)", "RangeError: Array.prototype.join is limited to 67108864 elements."},
    {"console.log(a)", "RangeError: Array.prototype.join is limited to 67108864 elements."},
    {"JSON.stringify({list: a})", "RangeError: JSON.stringify is limited to 67108864 elements."},
    {"velmor.setResult(a)", "RangeError: JSON.stringify is limited to 67108864 elements."},
    {"Array(4e9).join('x')", "RangeError: Array.prototype.join is limited to 67108864 elements."},
    {"Array(1e6).join('x'.repeat(1e4))",
     "RangeError: Array.prototype.join is limited to results of 268435456 characters."},
    {"var s = 'x'.repeat(1e8); [s, s, s].join()",
     "RangeError: Array.prototype.join is limited to results of 268435456 characters."},
    {"new Uint8Array(1e6).join('x'.repeat(1000))",
     "RangeError: TypedArray.prototype.join is limited to results of 268435456 characters."},
    {"'x'.repeat(2 ** 31)", "RangeError: String.prototype.repeat is limited to results of 268435456 characters."},
    {"'ab'.repeat(2 ** 28)", "RangeError: String.prototype.repeat is limited to results of 268435456 characters."},
    {"'x'.padStart(2 ** 30)", "RangeError: String.prototype.padStart is limited to results of 268435456 characters."},
    {"'x'.padEnd(3e9, 'ab')", "RangeError: String.prototype.padEnd is limited to results of 268435456 characters."},
};

// Two limits are at work: 67108864 (2^26) elements walked and 268435456 (2^28) characters
// produced. The text cases pass the second with modest input: three strings of 1e8 characters and
// two commas make 300000002, and 'ab' repeated 2^28 times makes 536870912, although the count
// alone equals the limit.
TEST_F(ScriptBuiltinLimits, HugeLengthsAndTextsAreRefusedWithTheirLimit) {
    for (const LimitCase& limit : kLimitCases) {
        const QJsonObject result =
            run(QStringLiteral("var a = []; a.length = 4e9;\n") + QString::fromLatin1(limit.statement));
        // Not fatal, so the remaining limits are still tried when one statement behaves
        // differently.
        EXPECT_EQ(result.value("status"), "failed") << limit.statement << ": " << show(result);
        EXPECT_EQ(last_log(result), std::string(limit.message) + " (velmor-agent.js:2)") << limit.statement;
    }
    // Up to the limits the built-ins give their results.
    const QJsonObject within = run(QStringLiteral(
        "var a = []; a.length = 67108864; a[5] = 'x';"
        "velmor.setResult([a.indexOf('x'), a.slice(3, 6).join('-'), a.concat().length,"
        " 'ab'.repeat(1e6).length, 'x'.padStart(1e6).length, ''.repeat(1e10)]);"));
    // A length of exactly 67108864 is accepted, so the element limit is inclusive. The slice from
    // 3 to 6 holds two holes and the 'x', which join to "--x". The empty string may be repeated
    // 1e10 times because the limit is on the characters produced, here 0, and not on the count.
    EXPECT_EQ(within.value("result"), (QJsonArray{5, "--x", 67108864, 2000000, 1000000, ""})) << show(within);
    EXPECT_EQ(connector_->finish(), 0) << connector_->errors().toStdString();
}

// Covers reads, writes and the in operator on chains that lead back to themselves, then a chain
// that is finite but very long, and last the limit on wrapping a proxy in a proxy.
TEST_F(ScriptBuiltinLimits, LookupsThatRecurseThroughProxiesAreAScriptError) {
    // The line break stands before the part that must throw. In the first four cases that is the
    // lookup after the setup; in the last it is the loop itself, because creating the proxy is
    // what gets refused.
    const LimitCase cases[] = {
        {"var p = new Proxy({}, {}); p.__proto__ = p;\np.x", "RangeError: Maximum call stack size exceeded."},
        {"var p = new Proxy({}, {}); p.__proto__ = p;\np[0] = 1", "RangeError: Maximum call stack size exceeded."},
        {"var t = {}; Object.setPrototypeOf(t, new Proxy(t, {}));\n'x' in t",
         "RangeError: Maximum call stack size exceeded."},
        {"var p = {}; for (var i = 0; i < 5000; ++i) p = Object.create(new Proxy(p, {}));\np.x",
         "RangeError: Maximum call stack size exceeded."},
        {"var p = {};\nfor (var i = 0; i < 1e5; ++i) p = new Proxy(p, {});",
         "RangeError: Proxy is limited to 1000 nested proxies."},
    };
    for (const LimitCase& limit : cases) {
        // Nothing is put in front of the statement here, unlike in the tests above, so the cases
        // control their own line numbers.
        const QJsonObject result = run(QString::fromLatin1(limit.statement));
        EXPECT_EQ(result.value("status"), "failed") << limit.statement << ": " << show(result);
        EXPECT_EQ(last_log(result), std::string(limit.message) + " (velmor-agent.js:2)") << limit.statement;
    }
    // Up to the limit proxies nest and answer.
    const QJsonObject nested = run(QStringLiteral(
        "var p = {}; for (var i = 0; i < 1000; ++i) p = new Proxy(p, {}); p.x = 5;"
        "velmor.setResult([p.x, Object.keys(p).join(), 'x' in p]);"));
    // Exactly 1000 proxies are allowed. The write of x has to pass through all of them to the
    // plain object inside, and the read, the key list and the in check have to find it there
    // again.
    EXPECT_EQ(nested.value("result"), (QJsonArray{5, "x", true})) << show(nested);
    EXPECT_EQ(connector_->finish(), 0) << connector_->errors().toStdString();
}

// Scripts that once crashed the program, kept as they were found.
TEST_F(ScriptBuiltinLimits, KeptCrashScriptsRunToAnEnd) {
    // The macro must expand to a string literal, as the path is formed by joining adjacent
    // literals at compile time.
    const QDir folder(QStringLiteral(VELMOR_TEST_DATA_DIR "/scripts"));
    // Every .js file directly in the folder is picked up, so keeping another script takes no
    // change here.
    const QStringList scripts = folder.entryList({QStringLiteral("*.js")}, QDir::Files);
    // A wrong path also yields an empty list, and the loop would then pass without having run a
    // script.
    ASSERT_FALSE(scripts.isEmpty());
    for (const QString& name : scripts) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        // All scripts go to the same program, one after another, unless one of them ends it and
        // run() starts a new one.
        const QJsonObject result = run(QString::fromUtf8(file.readAll()));
        // A kept script may finish or stop with a script error; either counts as an end. A missing
        // or different status does not.
        EXPECT_TRUE(result.value("status") == "done" || result.value("status") == "failed")
            << name.toStdString() << ": " << show(result);
        // Asked after each script rather than once at the end, so that a program left unable to
        // answer is tied to the script that caused it.
        EXPECT_EQ(connector_->request("ping", "ping").value("result"), QJsonObject{}) << name.toStdString();
    }
    EXPECT_EQ(connector_->finish(), 0) << connector_->errors().toStdString();
}

// Checks that the reported position is a line of the script itself, both when a built-in throws
// and when a callback it calls does.
TEST_F(ScriptBuiltinLimits, ErrorsOfWrappedBuiltinsNameTheScriptLine) {
    const QJsonObject reduce = run(QStringLiteral("var empty = [];\n\n[].reduce(function () {});"));
    EXPECT_EQ(last_log(reduce), "TypeError: Type error (velmor-agent.js:3)");
    const QJsonObject callback = run(QStringLiteral("[1].forEach(function () {\n  null.x;\n});"));
    EXPECT_EQ(last_log(callback), "TypeError: Cannot read property 'x' of null (velmor-agent.js:2)");
    EXPECT_EQ(connector_->finish(), 0) << connector_->errors().toStdString();
}

}  // namespace
