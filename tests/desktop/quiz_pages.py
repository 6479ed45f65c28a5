"""The quiz's pages as the user is to meet them, for the tests that walk the
running program: every text exactly as the window shows it, and the answers
one walk chooses with the score they earn."""

INTRODUCTION = "这是一个测试系统的简单实现"
WELCOME = "欢迎来到澄枫学苑"
# Each question with its three options, and the option this walk chooses.
QUESTIONS = [
    ("第1题 贾宝玉的“第一次”给了谁?  ", ("A 袭人 ", "B 晴雯 ", "C 黛玉 "), "A"),
    ("第2题 贾宝玉梦游太虚仙境时叫的“可卿”是谁的名字?  ",
     ("A 贾珍的妻子 ", "B 贾蓉的妻子 ", "C 贾琏的妻子 "), "C"),
    ("第3题 二十三回贾宝玉在花园偷看的<会真记>其实就是?  ", ("A 桃花扇 ", "B 金瓶梅 ", "C 西厢记 "), "C"),
    ("第4题 四十一回刘姥姥大观园酒醉误闯了谁的屋子?  ", ("A 林黛玉 ", "B 贾宝玉 ", "  C 薛宝钗 "), "B"),
    ("第5题 风月宝鉴是赖头道士给谁的镜子?  ", ("A 贾琏 ", "B 贾珍 ", "C 贾瑞 "), "A"),
    ("第6题 十二钗里被嫁给所谓的“中山狼”的人是谁?  ", ("A 贾元春 ", "B 贾迎春 ", "C 贾探春 "), "B"),
    ("第7题 海棠诗社是在谁的住所里结成的?  ", ("A 贾探春 ", "B 史湘云 ", "C 李纨 "), "C"),
    ("第8题 金钏是怎么死的?  ", ("A 吞金 ", "B 上吊 ", "C 投井 "), "A"),
    ("第9题 二十八回贾宝玉与蒋玉是在谁设的宴会上认识的?  ", ("A 宝玉自己 ", "B 冯紫英 ", "C 薛蟠 "), "B"),
    ("第10题 宝钗扑碟到滴翠亭外无意中听到丫鬟在说谁的坏话?  ", ("A 贾蓉 ", "B 贾芸 ", "C 贾瑞 "), "A"),
]
# The choices above are right for questions 1, 3, 4, 6, 7 and 9.
RESULT = "您的得分是 60分"
