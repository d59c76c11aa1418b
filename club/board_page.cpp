// SPDX-License-Identifier: GPL-3.0-or-later
#include "club/board_page.h"

#include <openssl/evp.h>

#include "club/board_figures.h"

namespace vt {

namespace {

// Dark, for a tent at night and a screen in the sun alike; large type in kiosk mode.
const char* const page_style = R"CSS(
:root{--bg:#10141a;--fg:#e8eef5;--dim:#8b98a8;--line:#2a3340;--warn:#ffb347;--bad:#ff6b6b;--good:#7ee787}
*{box-sizing:border-box}
body{margin:0;padding:.8em;background:var(--bg);color:var(--fg);font:15px/1.35 system-ui,sans-serif}
header{display:flex;flex-wrap:wrap;align-items:baseline;gap:.4em 1.2em}
h1{margin:0;font-size:1.6em;overflow-wrap:anywhere}
h2{margin:.2em 0;font-size:1em;color:var(--dim);font-weight:600}
#state{color:var(--dim)}
#state.stale{color:var(--bad);font-weight:700}
.figs{display:flex;flex-wrap:wrap;gap:.6em;margin:.6em 0}
.fig{background:#18202a;border:1px solid var(--line);border-radius:6px;padding:.3em .7em;min-width:7em}
.fig b{display:block;font-size:1.8em;font-variant-numeric:tabular-nums}
.fig span{color:var(--dim);font-size:.85em}
section{background:#141b23;border:1px solid var(--line);border-radius:6px;padding:.5em;margin-bottom:.6em;overflow-x:auto}
table{border-collapse:collapse;width:100%;font-variant-numeric:tabular-nums}
th,td{padding:.15em .5em;text-align:right;border-bottom:1px solid var(--line);white-space:nowrap}
th:first-child,td:first-child{text-align:left}
td.name{max-width:14em;overflow:hidden;text-overflow:ellipsis}
tr.silent td.name{color:var(--warn)}
.mark{font-size:.8em;margin-left:.4em;padding:0 .3em;border-radius:3px;background:#3a2a10;color:var(--warn)}
.mark.clock{background:#3a1515;color:var(--bad)}
button{background:#1d2733;color:var(--fg);border:1px solid var(--line);border-radius:4px;padding:.2em .6em;font:inherit}
button[aria-pressed=true]{background:#2d4a6b}
svg{width:100%;height:auto;max-height:45vh;display:block}
svg text{fill:var(--dim);font-size:10px}
.legend{display:flex;flex-wrap:wrap;gap:.2em 1em;font-size:.85em}
.legend i{display:inline-block;width:.8em;height:.8em;margin-right:.3em;vertical-align:-.05em}
body.kiosk{font-size:2vh;height:100vh;overflow:hidden;padding:1vh 1.5vw;display:flex;flex-direction:column}
body.kiosk main{flex:1;min-height:0;display:grid;grid-template-columns:1fr 1fr;grid-template-rows:1.2fr 1fr;gap:1vh 1.5vw}
body.kiosk section{overflow:hidden;margin:0;min-height:0;display:flex;flex-direction:column}
body.kiosk #chartbox{grid-column:1/3}
body.kiosk #chart{flex:1;min-height:0;height:auto}
body.kiosk .switch{display:none}
)CSS";

// Draws only with textContent and DOM nodes: every text from the folder stays text.
const char* const page_script = R"JS(
'use strict';
(function(){
const $=id=>document.getElementById(id);
const SVG='http://www.w3.org/2000/svg';
const colours=['#4e9af1','#f1a94e','#7ee787','#ff6b6b','#c792ea','#ffd866','#56d4dd','#f78fb3','#a3be8c','#d08770','#8fbcbb','#b48ead'];
if(new URLSearchParams(location.search).get('kiosk')==='1')document.body.classList.add('kiosk');
let by='bands',last=null,okAt=null;
function el(tag,text,cls){const e=document.createElement(tag);if(text!==undefined&&text!==null)e.textContent=String(text);if(cls)e.className=cls;return e;}
function svg(tag,attrs){const e=document.createElementNS(SVG,tag);for(const k in attrs)e.setAttribute(k,String(attrs[k]));return e;}
function hhmm(d){return d.toISOString().substring(11,16);}
function figures(d){
  document.title=(d.club?d.club+' \u2013 ':'')+'club board';
  $('club').textContent=d.club||'Club';
  $('total').textContent=d.total;$('points').textContent=d.points;
  $('projection').textContent=d.projection===null?'\u2013':d.projection;
  $('rate10').textContent=d.rate10;$('rate60').textContent=d.rate60;
  $('duplicates').textContent=d.duplicates;
}
function stations(d){
  const t=$('stations');t.replaceChildren();
  const head=el('tr');head.append(el('th','Station'));
  for(const b of d.bands)head.append(el('th',b));
  head.append(el('th','Total'),el('th','Last'));t.append(head);
  for(const s of d.stations){
    const r=el('tr',null,s.silent?'silent':'');const n=el('td',s.name,'name');n.title=s.name;
    if(s.silent)n.append(el('span','silent','mark'));
    if(s.clock_apart!==null)n.append(el('span','clock '+s.clock_apart+' min off','mark clock'));
    r.append(n);
    for(const b of d.bands)r.append(el('td',s.bands[b]||''));
    r.append(el('td',s.total),el('td',s.last||'\u2013'));t.append(r);
  }
}
function chart(d){
  const box=$('chart');box.replaceChildren();const leg=$('legend');leg.replaceChildren();
  const keys=by==='bands'?d.bands:d.stations.map(s=>s.name);
  const n=Math.max(d.hours.length,24),w=22,h=150,left=28,top=8,bottom=18;
  let max=1;for(const hr of d.hours){let t=0;for(const k in hr[by])t+=hr[by][k];max=Math.max(max,t);}
  const scale=(h-top-bottom)/max;
  box.setAttribute('viewBox','0 0 '+(left+n*w+4)+' '+h);
  for(let i=0;i<=4;i++){const v=Math.round(max*i/4),y=h-bottom-v*scale;
    box.append(svg('line',{x1:left,x2:left+n*w,y1:y,y2:y,stroke:'#2a3340'}));
    const t=svg('text',{x:left-3,y:y+3,'text-anchor':'end'});t.textContent=v;box.append(t);}
  d.hours.forEach((hr,i)=>{
    const g=svg('g',{class:'bar'});let y=h-bottom;let sum=0;
    keys.forEach((k,ki)=>{const v=hr[by][k]||0;if(!v)return;sum+=v;const bh=v*scale;y-=bh;
      const r=svg('rect',{x:left+i*w+2,y:y,width:w-4,height:bh,fill:colours[ki%colours.length]});
      const tip=svg('title',{});tip.textContent=k+' '+v;r.append(tip);g.append(r);});
    const tip=svg('title',{});tip.textContent=hr.start+' UTC: '+sum;g.append(tip);
    box.append(g);
    if(i%3===0){const t=svg('text',{x:left+i*w+w/2,y:h-5,'text-anchor':'middle'});t.textContent=hr.start;box.append(t);}
  });
  keys.forEach((k,ki)=>{const s=el('span');const sw=el('i');sw.style.background=colours[ki%colours.length];s.append(sw,document.createTextNode(k));leg.append(s);});
}
function contacts(d){
  const t=$('last');t.replaceChildren();
  const head=el('tr');for(const c of ['Time','Station','Call','Class','Band'])head.append(el('th',c));t.append(head);
  for(const c of d.last){const r=el('tr');r.append(el('td',c.time),el('td',c.station),el('td',c.call),el('td',c.class),el('td',c.band));t.append(r);}
}
function draw(){if(!last)return;figures(last);stations(last);chart(last);contacts(last);}
function state(){
  const s=$('state');
  if(okAt&&Date.now()-okAt.getTime()>4000){s.textContent='not updated since '+hhmm(okAt);s.className='stale';}
  else if(okAt){s.textContent='updated '+hhmm(okAt)+' UTC';s.className='';}
}
async function poll(){
  const ctl=new AbortController();const timer=setTimeout(()=>ctl.abort(),3000);
  try{
    const r=await fetch('/club.json',{cache:'no-cache',signal:ctl.signal});
    if(r.ok){const text=await r.text();if(!last||text!==last.raw){last=JSON.parse(text);last.raw=text;draw();}okAt=new Date();}
  }catch(e){}
  clearTimeout(timer);state();setTimeout(poll,750);
}
for(const b of document.querySelectorAll('.switch button'))b.addEventListener('click',()=>{
  by=b.dataset.by;for(const o of document.querySelectorAll('.switch button'))o.setAttribute('aria-pressed',o===b);chart(last||{hours:[],bands:[],stations:[]});});
setInterval(state,1000);poll();
})();
)JS";

std::string base64(const unsigned char* data, size_t n) {
    // Four characters for each started group of three bytes, and one more for the terminator
    // EVP_EncodeBlock writes. A SHA-256 digest of 32 bytes needs 4 * 11 + 1 = 45.
    std::string out(4 * ((n + 2) / 3) + 1, '\0');
    const int len =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data, static_cast<int>(n));
    // The returned length leaves out the terminator, so 45 becomes 44 and no null byte ends up
    // inside the policy header.
    out.resize(static_cast<size_t>(len));
    return out;
}

// Gives a hash source for a Content-Security-Policy. The browser hashes the exact text between the
// element's tags, so `text` must be that content byte for byte, the newline at its start included.
std::string sha256_source(std::string_view text) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(text.data(), text.size(), md, &len, EVP_sha256(), nullptr);
    // The single quotes belong to the policy's syntax; without them the browser would not take
    // this as a hash.
    return "'sha256-" + base64(md, len) + "'";
}

}  // namespace

// Puts the page together around the fixed style and script. The club's name goes into the title
// and the heading but not into the script or style, so their hashes, and with them the policy, are
// the same for any club. The figures are not in the page: the script fetches them once it runs.
std::string board_page(std::string_view club_name) {
    // Escaped once here and used twice below. Escaping it again at either place would show the
    // entities as text.
    const std::string name = html_escaped(club_name);
    std::string page;
    // Room set aside to spare reallocations, not a limit; a longer page still grows the string.
    page.reserve(12000);
    // The charset stands first in the head because browsers look for it near the start of the
    // document, and the title after it may hold other than ASCII letters. The empty data: icon
    // keeps the browser from asking the server for a favicon.
    page +=
        "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">\n"
        "<link rel=\"icon\" href=\"data:,\">\n<title>";
    page += name.empty() ? "" : name + " &ndash; ";
    page += "club board</title>\n<style>";
    // Nothing may be added between the tags and the style, not even a line break, or the hash in
    // board_content_policy() no longer matches and the browser drops the style. The kiosk rules
    // take effect when the script puts that class on the body, which it does for kiosk=1 in the
    // query.
    page += page_style;
    page += "</style></head>\n<body>\n<header><h1 id=\"club\">";
    // The same fallback word as the script uses for an empty club name, so the heading doesn't
    // change at the first poll.
    page += name.empty() ? "Club" : name;
    // The ids here are those the script looks up, so a change to one needs a change in both. The
    // data-by values, bands and stations, are also the keys of each hour in the JSON, which the
    // chart uses to pick its counts. The dashes stay until the first document has been fetched.
    page +=
        "</h1><span id=\"state\">waiting for the board&hellip;</span></header>\n"
        "<div class=\"figs\">\n"
        "<div class=\"fig\"><b id=\"total\">&ndash;</b><span>contacts</span></div>\n"
        "<div class=\"fig\"><b id=\"points\">&ndash;</b><span>QSO points</span></div>\n"
        "<div class=\"fig\"><b id=\"projection\">&ndash;</b><span>projected for 24 "
        "h</span></div>\n"
        "<div class=\"fig\"><b id=\"rate10\">&ndash;</b><span>an hour, last 10 "
        "min</span></div>\n"
        "<div class=\"fig\"><b id=\"rate60\">&ndash;</b><span>last 60 min</span></div>\n"
        "<div class=\"fig\"><b id=\"duplicates\">&ndash;</b><span>duplicates</span></div>\n"
        "</div>\n<main>\n"
        "<section id=\"chartbox\"><h2>Contacts per hour (UTC) <span class=\"switch\">"
        "<button data-by=\"bands\" aria-pressed=\"true\">by band</button> "
        "<button data-by=\"stations\" aria-pressed=\"false\">by station</button></span></h2>"
        "<svg id=\"chart\" xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 100 150\" "
        "role=\"img\" aria-label=\"contacts per hour\"></svg>"
        "<div class=\"legend\" id=\"legend\"></div></section>\n"
        "<section><h2>Stations</h2><table id=\"stations\"></table></section>\n"
        "<section><h2>Last contacts</h2><table id=\"last\"></table></section>\n"
        "</main>\n<script>";
    // Placed after the elements because the script attaches the button handlers and starts polling
    // as soon as it runs. It asks for the JSON 750 ms after the previous attempt has ended, gives
    // up on a request after 3 seconds, and redraws if the text differs. After a failed fetch the
    // former figures stay on view, and once 4 seconds have passed without a good answer the state
    // line says so.
    page += page_script;
    page += "</script>\n</body></html>\n";
    return page;
}

// Must go out with the page as an HTTP header, since browsers ignore frame-ancestors in a meta
// element.
const std::string& board_content_policy() {
    // Built at the first call and kept, so the two hashes are computed once; since C++11 such a
    // static is initialised by one thread while others wait. Without 'unsafe-inline', inline code
    // other than the hashed script and style is refused, event attributes and style attributes in
    // the markup included. The script's own setting of element.style is still allowed. connect-src
    // lets it fetch the JSON from the same origin, and data: under img-src admits the empty icon.
    static const std::string policy =
        "default-src 'self'; script-src 'self' " + sha256_source(page_script) +
        "; style-src 'self' " + sha256_source(page_style) +
        "; img-src 'self' data:; connect-src 'self'; base-uri 'none'; form-action 'none'; "
        "frame-ancestors 'none'; object-src 'none'";
    // The reference stays valid until the program's static objects are destroyed, so callers
    // needn't copy it.
    return policy;
}

}  // namespace vt
