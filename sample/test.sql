-- The bundled sample database: an office-supplies order register of 120 orders.
--
-- Columns use the type names an Access user writes; the driver reports each one as the matching
-- ODBC type. Values follow the driver's storage rules: DATETIME as 'YYYY-MM-DD HH:MM:SS' text,
-- YESNO as 0/1, GUID as braced upper-case text, CURRENCY as a number, OLEOBJECT as a blob.
--
-- The rows come from the lists below, picked by the order number with different strides, so the
-- data is the same on every build. Most columns have a few NULLs, and some values are there on
-- purpose: orders at midnight, a return (negative quantity), an empty note next to NULL notes,
-- notes with line breaks and one longer than 255 characters, an empty blob, and quotes inside
-- names.

-- In write-ahead-log mode a reader never blocks a writer: another program can change or delete
-- rows while the viewer still has rows to fetch.
PRAGMA journal_mode = WAL;

CREATE TABLE test (
    id              COUNTER PRIMARY KEY NOT NULL,
    Customer        TEXT(50),
    City            TEXT(50),
    Product         TEXT(50),
    [Unit price]    CURRENCY,
    Quantity        LONG,
    [Weight, kg]    DOUBLE,
    [Дата заказа]   DATETIME,
    Paid            YESNO,
    [Order GUID]    GUID,
    Notes           MEMO,
    Scan            OLEOBJECT
);

WITH RECURSIVE
    orders(n) AS (
        SELECT 1
        UNION ALL
        SELECT n + 1 FROM orders WHERE n < 120
    ),
    quantities(n, qty) AS (
        SELECT n, CASE
            WHEN n % 31 = 0 THEN NULL
            WHEN n % 37 = 0 THEN -1 - n % 3      -- a return
            ELSE 1 + (n * 7) % 24
        END
        FROM orders
    ),
    customers(k, name) AS (VALUES
        (0,  'Иванов Иван Петрович'),
        (1,  'ООО «Ромашка»'),
        (2,  'Смирнова Ольга Сергеевна'),
        (3,  'Кузнецов Алексей'),
        (4,  'ИП Кузнецова А. В.'),
        (5,  'Попов Дмитрий Андреевич'),
        (6,  'АО «Северсталь-Сервис»'),
        (7,  'Васильева Екатерина'),
        (8,  'Петров Сергей Николаевич'),
        (9,  'ЗАО "Техноснаб"'),
        (10, 'Соколова Мария Ивановна'),
        (11, 'Михайлов Павел'),
        (12, 'Новиков Артём Олегович'),
        (13, 'ООО «Бюро переводов „Слово“»'),
        (14, 'Фёдорова Анна Викторовна'),
        (15, 'Морозов Илья'),
        (16, 'Волкова Татьяна Юрьевна'),
        (17, 'O''Brien Patrick'),
        (18, 'Алексеев Григорий Степанович'),
        (19, 'Лебедева Наталья'),
        (20, 'Müller & Söhne GmbH'),
        (21, 'Семёнов Юрий Борисович'),
        (22, 'Школа № 1234 г. Москвы')
    ),
    cities(k, name) AS (VALUES
        (0,  'Москва'),
        (1,  'Санкт-Петербург'),
        (2,  'Новосибирск'),
        (3,  'Екатеринбург'),
        (4,  'Казань'),
        (5,  'Нижний Новгород'),
        (6,  'Самара'),
        (7,  'Ростов-на-Дону'),
        (8,  'Владивосток'),
        (9,  'Калининград'),
        (10, 'Тула')
    ),
    -- Unit price in roubles and the weight of one unit in kilograms.
    products(k, name, price, weight) AS (VALUES
        (0,  'Бумага офисная А4, 500 л.',   389.90,   2.5),
        (1,  'Ручка шариковая синяя',         24.50,   0.012),
        (2,  'Степлер № 24/6',               215.00,   0.21),
        (3,  'Картридж HP 85A',             4890.00,   0.9),
        (4,  'Папка-регистратор 75 мм',      189.00,   0.45),
        (5,  'Калькулятор Casio MS-20',     1150.00,   0.105),
        (6,  'Маркер текстовый жёлтый',       57.30,   0.015),
        (7,  'Скрепки 28 мм, 100 шт.',        35.00,   0.04),
        (8,  'Клей-карандаш 21 г',            79.99,   0.03),
        (9,  'Тетрадь 96 л. в клетку',       142.00,   0.3),
        (10, 'Монитор Dell P2422H',        18990.00,   5.4),
        (11, 'Кресло офисное «Бюрократ»',   7450.50,  14.75)
    ),
    notes(k, text) AS (VALUES
        (0,  'Доставить до 18:00.'),
        (1,  'Позвонить за час до доставки.'),
        (2,  'Оплата по счёту.'),
        (3,  'Самовывоз со склада на Лесной.'),
        (4,  'Клиент просил упаковать каждую позицию отдельно.'),
        (5,  'Счёт-фактура отправлена по почте.'),
        (6,  'Повторный заказ, скидка 5 %.'),
        (7,  'Часть товара на складе, остальное — через неделю.'),
        (8,  'Адрес: ул. Ленина, д. 15, офис 7.'),
        (9,  'Курьер не дозвонился; перенос на завтра.'),
        (10, 'Срочно!'),
        (11, 'Уточнить реквизиты у бухгалтерии.' || char(13, 10) || 'Контакт: Анна, доб. 214.'),
        (12, 'Первая поставка.' || char(10) || 'Проверить комплектность при приёмке.')
    ),
    -- Small scans and pictures: the first bytes of a PNG, a GIF, a PDF and a BMP file.
    scans(k, data) AS (VALUES
        (0, x'89504E470D0A1A0A0000000D4948445200000001000000010806000000'),
        (1, x'47494638396101000100800000FFFFFF0000002C00000000010001000002024401003B'),
        (2, x'255044462D312E340A25E2E3CFD30A'),
        (3, x'424D3A000000000000003600000028000000010000000100000001001800')
    )
INSERT INTO test (id, Customer, City, Product, [Unit price], Quantity, [Weight, kg],
                  [Дата заказа], Paid, [Order GUID], Notes, Scan)
SELECT
    n,
    CASE WHEN n % 29 = 0 THEN NULL ELSE c.name END,
    CASE WHEN n % 13 = 0 THEN NULL ELSE t.name END,
    CASE WHEN n % 53 = 0 THEN NULL ELSE p.name END,
    CASE WHEN n % 19 = 0 THEN NULL ELSE p.price END,
    qty,
    CASE WHEN n % 23 = 0 THEN NULL ELSE round(p.weight * abs(qty), 3) END,
    CASE
        WHEN n % 41 = 0 THEN NULL
        -- Every sixth order has a date but no time.
        WHEN n % 6 = 0 THEN strftime('%Y-%m-%d %H:%M:%S', '2024-01-09', '+' || (n * 3) || ' days')
        ELSE strftime('%Y-%m-%d %H:%M:%S', '2024-01-09',
                      '+' || (n * 3) || ' days',
                      '+' || (540 + (n * 37) % 540) || ' minutes',
                      '+' || ((n * 13) % 60) || ' seconds')
    END,
    CASE WHEN n % 43 = 0 THEN NULL WHEN n % 3 = 0 OR n > 110 THEN 0 ELSE 1 END,
    CASE
        WHEN n % 47 = 0 THEN NULL
        -- Bits taken from the high end of multiplicative hashes of the order number, shaped as
        -- a random (version 4) GUID.
        ELSE printf('{%08X-%04X-4%03X-%04X-%04X%08X}',
                    (n * 107514935063599) % 281474976710656 / 65536,
                    (n * 2246822519) % 4294967296 / 65536,
                    (n * 3266489917) % 4294967296 / 1048576,
                    32768 + (n * 668265263) % 4294967296 / 262144,
                    (n * 374761393) % 4294967296 / 65536,
                    (n * 1103515245 + 12345) % 4294967296)
    END,
    CASE
        WHEN n % 37 = 0 THEN 'Возврат: упаковка повреждена при доставке.'
        WHEN n = 50 THEN ''
        WHEN n % 4 = 1 THEN NULL
        WHEN n % 20 = 7 THEN
            o.text || ' Условия поставки: товар принимается по количеству мест и по накладной; '
            || 'претензии по качеству принимаются в течение 14 дней со дня получения. Оплата '
            || 'в течение 5 банковских дней после выставления счёта. При просрочке оплаты '
            || 'следующий заказ отгружается только по предоплате.'
        ELSE o.text
    END,
    CASE WHEN n = 94 THEN x'' WHEN n % 10 = 4 THEN s.data ELSE NULL END
FROM quantities
JOIN customers AS c ON c.k = (n * 5) % 23
JOIN cities    AS t ON t.k = (n * 3) % 11
JOIN products  AS p ON p.k = (n * 7) % 12
JOIN notes     AS o ON o.k = (n * 2) % 13
JOIN scans     AS s ON s.k = (n / 10) % 4
ORDER BY n;
