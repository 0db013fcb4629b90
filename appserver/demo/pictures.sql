-- Two small PNG pictures in the folder "Фигуры": a red 2x2 square (id 1) and
-- a green 3x2 one (id 2).

update tbTable set caption = 'Изображения', tableType_id = 2 where name = 'tbPicture';

insert into tbPicture (id, isFolder, name) values (3, 1, 'Фигуры');
insert into tbPicture (id, parent_id, name, img_version, img) values (1, 3, 'Красный квадрат', 1, x'89504E470D0A1A0A0000000D4948445200000002000000020802000000FDD49A730000001049444154789C6338A1A101440C100A00212E04611EE06DC20000000049454E44AE426082');
insert into tbPicture (id, parent_id, name, img_version, img) values (2, 3, 'Зелёный прямоугольник', 1, x'89504E470D0A1A0A0000000D49484452000000030000000208020000001216F14D0000001049444154789C63D0586003410C7016003C8C0619F6DEE0640000000049454E44AE426082');
